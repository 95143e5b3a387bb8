#include "app/run_app.h"

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "app/dispatch.h"
#include "app/render_echo.h"
#include "context/app_context.h"
#include "platform/thread.h"
#include "shell/shell.h"

using rs::render::RenderState;

namespace rs::app {

namespace {

constexpr std::size_t CONTEXT_STACK_SIZE = 8 * 1024 * 1024;
constexpr int FATAL_EXIT = 101;

struct ContextJob {
    std::optional<context::PageAssets> assets;
    std::optional<context::AppContext> context;
    std::string error;
};

void build_context_on_thread(ContextJob& job) {
    try {
        job.context.emplace(context::build_app_context(std::move(*job.assets)));
    } catch (const std::exception& error) {
        job.error = error.what();
    }
}

// Builds the application context on a thread of its own with an 8 MiB stack and waits for it.
// Prints the fatal text and answers nothing when that fails.
std::optional<context::AppContext> build_context(context::PageAssets assets) {
    ContextJob job;
    job.assets.emplace(std::move(assets));
    Result<platform::Thread> thread =
        platform::Thread::start(CONTEXT_STACK_SIZE, [&job] { build_context_on_thread(job); });
    if (!thread) {
        std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n",
                     thread.error().c_str());
        return std::nullopt;
    }
    thread->join();
    if (!job.context) {
        std::fprintf(stderr, "the application context failed while it was being created: %s\n",
                     job.error.c_str());
        return std::nullopt;
    }
    return std::move(job.context);
}

// Hands a command call to the command table; arguments that are not JSON count as none.
bool handle_command(AppHandle& app, const shell::ManagedState& managed, std::string_view name,
                    std::string_view args_json, shell::Responder& responder,
                    const ExtraCommands& extra) {
    RenderState& state = *managed.find<RenderState>();
    if (extra) {
        bool taken = extra(app, state, name, args_json, [&responder](bool ok, std::string text) {
            if (ok) {
                responder.resolve(std::move(text));
            } else {
                responder.reject(std::move(text));
            }
        });
        if (taken) {
            return true;
        }
    }
    auto args = nlohmann::json::parse(args_json, nullptr, false);
    if (args.is_discarded()) {
        args = nullptr;
    }
    auto outcome = dispatch_command(app, state, name, args);
    if (!outcome) {
        return false;
    }
    if (outcome->ok) {
        responder.resolve(std::move(outcome->value));
    } else {
        responder.reject(std::move(outcome->value));
    }
    return true;
}

int start(context::PageTable pages, ExtraCommands extra, shell::TestHooks hooks) {
    // The builder is never freed: the render thread may still hold the application handle
    // when the event loop has ended, and the process ends right after.
    auto* shell = new shell::ShellBuilder();
    shell->plugin(shell::Plugin::Dialog).plugin(shell::Plugin::Opener);
    auto state = std::make_shared<RenderState>();
    shell->manage(state);
    // Commands, and with them renders, emit through the echo, which a freshly loaded page hears
    // the running render from. Never freed, like the builder.
    auto* echo = new RenderEcho(shell->handle(), *state);
    shell->invoke_handler([echo, extra = std::move(extra)](
                              AppHandle&, const shell::ManagedState& managed, std::string_view name,
                              std::string_view args_json, shell::Responder& responder) {
        return handle_command(*echo, managed, name, args_json, responder, extra);
    });
    shell->on_window_event(
        [echo](AppHandle& app, const shell::ManagedState& managed, shell::WindowEvent event) {
            if (event == shell::WindowEvent::CloseRequested) {
                on_close_requested(app, *managed.find<RenderState>());
            } else if (event == shell::WindowEvent::PageLoaded) {
                echo->replay();
            }
        });
    shell->test_hooks(hooks);

    auto context = build_context(context::PageAssets(pages));
    if (!context) {
        return FATAL_EXIT;
    }
    auto result = shell->run(std::move(*context));
    if (!result) {
        std::fprintf(stderr, "error while running application: %s\n", result.error().c_str());
        return FATAL_EXIT;
    }
    return *result;
}

} // namespace

int run_app() {
    return start(context::stored_page_table(), nullptr, shell::TestHooks{});
}

int run_app_for_tests(TestStart test_start) {
    return start(test_start.pages, std::move(test_start.extra_commands),
                 shell::TestHooks{.probe = true, .record_opened = true});
}

} // namespace rs::app
