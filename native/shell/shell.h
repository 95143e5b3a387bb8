#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include "base/app_handle.h"
#include "base/result.h"
#include "context/app_context.h"

namespace rs::shell {

// Answers one call of the page once: with JSON text, or with a message text the page receives
// unchanged as the rejection reason. A call left unanswered is rejected when the responder goes.
class Responder {
public:
    virtual ~Responder() = default;
    virtual void resolve(std::string json) = 0;
    virtual void reject(std::string message) = 0;
};

// Values registered once per type before the event loop starts, looked up by type later.
class ManagedState {
public:
    template <typename T>
    void manage(std::shared_ptr<T> value) {
        m_values.try_emplace(std::type_index(typeid(T)), std::move(value));
    }

    // Null when no value of that type was registered.
    template <typename T>
    T* find() const {
        auto it = m_values.find(std::type_index(typeid(T)));
        return it == m_values.end() ? nullptr : static_cast<T*>(it->second.get());
    }

private:
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_values;
};

// A command call of the page: its name and its arguments as raw JSON text. Returns whether the
// name was known; a handled call is answered through the responder, an unknown one is rejected
// by the shell with "Command {} not found".
using CommandHandler =
    std::function<bool(AppHandle& app, const ManagedState& state, std::string_view name,
                       std::string_view args_json, Responder& responder)>;

// The window's close request, and the page having loaded (at start and whenever the window loads
// it afresh after its process ended).
enum class WindowEvent { CloseRequested, PageLoaded };

// Called for every window event; it does not stop the shell's own handling of the event.
using WindowEventListener =
    std::function<void(AppHandle& app, const ManagedState& state, WindowEvent event)>;

// The shell's own services the page reaches through `window.shell`.
enum class Plugin { Dialog, Opener };

// Hooks of the test build only; the application never sets them.
struct TestHooks {
    // Read requests from standard input and answer them on standard output (see probe.cpp).
    bool probe = false;
    // Record the addresses the opener would open instead of opening them.
    bool record_opened = false;
};

// Configures and runs the window. Configure first, then `run` once.
class ShellBuilder {
public:
    ShellBuilder();
    ShellBuilder(const ShellBuilder&) = delete;
    ShellBuilder& operator=(const ShellBuilder&) = delete;

    ShellBuilder& plugin(Plugin plugin);

    template <typename T>
    ShellBuilder& manage(std::shared_ptr<T> value) {
        m_state->manage(std::move(value));
        return *this;
    }

    ShellBuilder& invoke_handler(CommandHandler handler);
    ShellBuilder& on_window_event(WindowEventListener listener);
    ShellBuilder& test_hooks(TestHooks hooks);

    // The handle through which events reach the page; it lives as long as the builder.
    AppHandle& handle();

    // Opens the window with the context's page and runs the event loop until the application
    // exits. Answers the exit code, or the reason the application cannot run.
    Result<int> run(context::AppContext context);

    // The window's inner parts, known only to the shell's own sources.
    struct Impl;

private:
    std::shared_ptr<ManagedState> m_state;
    // Deliberately never freed: threads that outlive the event loop may still hold the
    // application handle, and the process ends right after the loop.
    Impl* m_impl;
};

} // namespace rs::shell
