#include "app/dispatch.h"

#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "discovery/audio_probe.h"
#include "discovery/output_naming.h"
#include "discovery/scan.h"
#include "discovery/thumbnails.h"
#include "render/render_start.h"

using rs::discovery::probe_audio;
using rs::discovery::scan_sequence;
using rs::discovery::suggest_output;
using rs::discovery::thumbnail;
using rs::discovery::thumbnail_folder;
using rs::records::AudioInfo;
using rs::records::json_string;
using rs::records::read_render_options;
using rs::records::read_sequence_info;
using rs::records::read_text;
using rs::records::read_text_list;
using rs::records::RenderOptions;
using rs::records::ScanResult;
using rs::records::SequenceInfo;
using rs::records::to_json_text;
using rs::render::cancel_render;
using rs::render::RenderState;
using rs::render::start_render;

namespace rs::app {

namespace {

// The command table. A command is one entry: its exact name and a body that takes its
// arguments out of the call in the table's order (stopping at the first that fails) and turns
// its result into an answer or a rejection. For example:
//
//     {"suggest_output",
//      [](const CommandCall& call) {
//          auto dir = call.text("dir");
//          if (!dir) {
//              return reject(dir.error());
//          }
//          auto base = call.text("base");
//          if (!base) {
//              return reject(base.error());
//          }
//          return answer_text(suggest_output(*dir, *base));
//      }},
//
// A body that fails rejects with its message text unchanged; `answer_json` takes a record's
// text from `to_json_text`. A command whose body does not exist yet has no entry, so the page
// gets "Command {} not found" rather than a pretend answer.
struct Command {
    std::string_view name;
    CommandOutcome (*run)(const CommandCall& call);
};

const Command COMMANDS[] = {
    {"scan_sequence",
     [](const CommandCall& call) {
         auto paths = call.text_list("paths");
         if (!paths) {
             return reject(paths.error());
         }
         Result<ScanResult> found = scan_sequence(*paths);
         if (!found) {
             return reject(found.error());
         }
         return answer_json(to_json_text(*found));
     }},
    {"thumbnail",
     [](const CommandCall& call) {
         auto cell = call.sequence_info("cell");
         if (!cell) {
             return reject(cell.error());
         }
         Result<std::string> made = thumbnail(*cell);
         if (!made) {
             return reject(made.error());
         }
         return answer_text(*made);
     }},
    {"suggest_output",
     [](const CommandCall& call) {
         auto dir = call.text("dir");
         if (!dir) {
             return reject(dir.error());
         }
         auto base = call.text("base");
         if (!base) {
             return reject(base.error());
         }
         return answer_text(suggest_output(*dir, *base));
     }},
    {"probe_audio",
     [](const CommandCall& call) {
         auto path = call.text("path");
         if (!path) {
             return reject(path.error());
         }
         Result<AudioInfo> audio = probe_audio(*path);
         if (!audio) {
             return reject(audio.error());
         }
         return answer_json(to_json_text(*audio));
     }},
    {"start_render",
     [](const CommandCall& call) {
         auto opts = call.render_options("opts");
         if (!opts) {
             return reject(opts.error());
         }
         Status started = start_render(call.app(), call.state(), std::move(opts.value()));
         if (!started) {
             return reject(started.error());
         }
         return answer_null();
     }},
    {"cancel_render",
     [](const CommandCall& call) {
         cancel_render(call.state());
         return answer_null();
     }},
};

} // namespace

Result<const nlohmann::json*> CommandCall::find(std::string_view key) const {
    if (m_args.is_object()) {
        auto found = m_args.find(key);
        if (found != m_args.end()) {
            return &*found;
        }
    }
    return invalid(key,
                   "command " + std::string(m_name) + " missing required key " + std::string(key));
}

Message CommandCall::invalid(std::string_view key, const std::string& detail) const {
    return fail("invalid args `" + std::string(key) + "` for command `" + std::string(m_name) +
                "`: " + detail);
}

// Looks the key up and reads its value; the reader's complaint becomes the rejection's detail.
template <typename T, typename Reader>
static Result<T> read_argument(const CommandCall& call, std::string_view key,
                               Result<const nlohmann::json*> value, Reader reader) {
    if (!value) {
        return fail(value.error());
    }
    Result<T> read = reader(**value);
    if (!read) {
        return fail("invalid args `" + std::string(key) + "` for command `" +
                    std::string(call.name()) + "`: " + read.error());
    }
    return read;
}

Result<std::string> CommandCall::text(std::string_view key) const {
    return read_argument<std::string>(*this, key, find(key), read_text);
}

Result<std::vector<std::string>> CommandCall::text_list(std::string_view key) const {
    return read_argument<std::vector<std::string>>(*this, key, find(key), read_text_list);
}

Result<SequenceInfo> CommandCall::sequence_info(std::string_view key) const {
    return read_argument<SequenceInfo>(*this, key, find(key), read_sequence_info);
}

Result<RenderOptions> CommandCall::render_options(std::string_view key) const {
    return read_argument<RenderOptions>(*this, key, find(key), read_render_options);
}

CommandOutcome answer_json(std::string json_text) {
    return CommandOutcome{true, std::move(json_text)};
}

CommandOutcome answer_text(std::string_view text) {
    return CommandOutcome{true, json_string(text)};
}

CommandOutcome answer_null() {
    return CommandOutcome{true, "null"};
}

CommandOutcome reject(std::string message) {
    return CommandOutcome{false, std::move(message)};
}

std::optional<CommandOutcome> dispatch_command(AppHandle& app, RenderState& state,
                                               std::string_view name, const nlohmann::json& args) {
    for (const Command& command : COMMANDS) {
        if (command.name == name) {
            return command.run(CommandCall(app, state, name, args));
        }
    }
    return std::nullopt;
}

void on_close_requested(AppHandle& app, RenderState& state) {
    // A running render is asked to stop as Cancel asks it, so that it starts no further encoder
    // run before it notices the end of this one.
    if (state.running.load()) {
        state.cancel.exchange(true);
    }
    {
        // The process stays in the slot: whoever registered it takes it out and reaps it.
        std::lock_guard lock(state.child_mutex);
        if (state.child) {
            (void)state.child->terminate();
        }
    }
    // The render thread removes the partial file and its temporary folder once its encoder has
    // ended, and clears `running` after that; the process must not end before it has, but a
    // render that does not finish in time never holds the close for longer than the bound.
    const auto deadline = std::chrono::steady_clock::now() + CLOSE_WAIT;
    while (state.running.load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::error_code ignored;
    std::filesystem::remove_all(thumbnail_folder(), ignored);
    app.request_exit(0);
}

} // namespace rs::app
