#include "shell/web_view.h"

#include <webkit2/webkit2.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "shell/drag_drop.h"
#include "shell/page_channel.h"
#include "shell/page_messages.h"
#include "shell/startup_trace.h"
#include "shell/test_hooks.h"

namespace colvane {
namespace {

// Serves one file of the embedded page from memory.
void serve_page_file(WebKitURISchemeRequest* request, gpointer data) {
    const auto* config = static_cast<const AppConfig*>(data);
    const EmbeddedFile* file = find_page_file(config->page, webkit_uri_scheme_request_get_path(request));
    auto content = file ? decompress(*file) : Result<std::string>(fail("not found"));
    if (!content) {
        GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s", content.error().c_str());
        webkit_uri_scheme_request_finish_error(request, error);
        g_error_free(error);
        return;
    }
    // The bytes own the decompressed text until WebKit has read it.
    auto* owned = new std::string(std::move(*content));
    const gsize size = owned->size();
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), size,
                                               [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
    const std::string type(file->content_type);
    webkit_uri_scheme_response_set_content_type(response, type.c_str());
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // With headers of its own the response takes its type from them, not from the call above.
    soup_message_headers_append(headers, "Content-Type", type.c_str());
    soup_message_headers_append(headers, "Content-Security-Policy", content_security_policy);
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(bytes);
}

// The web view never leaves the app's own scheme: a link, a dropped file or a script cannot
// replace the page, and no second window is opened.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
    }
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
        auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
        const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
        if (uri == nullptr || !g_str_has_prefix(uri, "colvane://app/")) {
            webkit_policy_decision_ignore(decision);
            return TRUE;
        }
    }
    return FALSE;
}

// A call from the page: {id, name, args}, where the arguments stay JSON text: the bridge reads
// them, with its limits, so nothing unbounded is parsed or printed on the main thread. Nothing
// when the message has no usable id (it cannot be answered); the name is empty when the rest of
// the message is not a call.
struct PageCall {
    std::string id;
    std::string name;
    std::string args = "{}";
};

std::optional<std::string> string_property(JSCValue* object, const char* key) {
    std::optional<std::string> text;
    JSCValue* value = jsc_value_object_get_property(object, key);
    if (jsc_value_is_string(value)) {
        gchar* chars = jsc_value_to_string(value);
        if (chars) text = chars;
        g_free(chars);
    }
    g_object_unref(value);
    return text;
}

std::optional<PageCall> read_call(JSCValue* message) {
    if (!jsc_value_is_object(message)) return std::nullopt;
    auto id = string_property(message, "id");
    if (!id || id->empty() || id->size() > kMaxCallIdLength) return std::nullopt;
    PageCall call{std::move(*id), string_property(message, "name").value_or("")};
    if (call.name.empty()) return call;
    JSCValue* args = jsc_value_object_get_property(message, "args");
    if (!jsc_value_is_undefined(args)) {
        gchar* args_text = jsc_value_to_json(args, 0);
        if (args_text) call.args = args_text;
        else call.name.clear();  // not representable as JSON
        g_free(args_text);
    }
    g_object_unref(args);
    return call;
}

CallsInFlight calls_in_flight;

// A call from the page. It runs on a worker thread so that a long merge never blocks the window;
// its answer goes back through the page channel, which drops it if the page is gone by then.
// Nothing of the message's JavaScript context is kept past this handler.
void on_page_message(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer data) {
    const auto* bridge = static_cast<const Bridge*>(data);
    auto call = read_call(webkit_javascript_result_get_js_value(message));
    if (!call) return;
    if (call->name.empty()) {
        send_answer_to_page(std::move(call->id), answer_text(fail("malformed call")));
        return;
    }
    startup_mark(("page call " + call->name).c_str());
    // Every call is answered, also when no thread can be started for it.
    calls_in_flight.begin();
    try {
        std::thread([bridge, call = *call] {
            send_answer_to_page(call.id, bridge->answer(call.name, call.args));
            calls_in_flight.end();
        }).detach();
    } catch (...) {
        calls_in_flight.end();
        send_answer_to_page(call->id, answer_text(fail(unexpected_failure_message(call->name, std::current_exception()))));
    }
}

// The page's background (its `--xl-bg` token in each appearance), drawn by the window and the web
// view until the page paints its own.
constexpr const char* light_background = "#eef2f6";
constexpr const char* dark_background = "#0d1118";

// Paints the window and the web view in the page's background before the page has drawn, and
// gives the page its theme before its first style: `data-theme` is set as the document starts,
// ahead of the page's own scripts. The page still reads the setting and applies the same value.
void start_in_appearance(GtkWidget* window, WebKitWebView* view, WebKitUserContentManager* content, bool dark) {
    const char* background = dark ? dark_background : light_background;
    GtkCssProvider* css = gtk_css_provider_new();
    const std::string rule = std::string("window { background-color: ") + background + "; }";
    gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
    gtk_style_context_add_provider(gtk_widget_get_style_context(window), GTK_STYLE_PROVIDER(css),
                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    GdkRGBA colour;
    gdk_rgba_parse(&colour, background);
    webkit_web_view_set_background_color(view, &colour);
    if (!dark) return;
    WebKitUserScript* theme = webkit_user_script_new(
        "document.documentElement.setAttribute('data-theme', 'dark');", WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, theme);
    webkit_user_script_unref(theme);
}

// Start-up marks: the page's load steps, and the window's next frame once the page has loaded.
void mark_load_step(WebKitWebView*, WebKitLoadEvent event, gpointer) {
    static const char* const steps[] = {"page load started", "page redirected", "page committed", "page loaded"};
    startup_mark(steps[event]);
}

// The page's own start-up steps, sent by the script below as "what@epoch milliseconds".
void mark_page_step(WebKitUserContentManager*, WebKitJavascriptResult* message, gpointer) {
    gchar* text = jsc_value_to_string(webkit_javascript_result_get_js_value(message));
    const std::string step = text ? text : "";
    g_free(text);
    const auto at = step.rfind('@');
    if (at == std::string::npos) return;
    startup_mark_at(std::atof(step.c_str() + at + 1), ("page: " + step.substr(0, at)).c_str());
}

// Reports when the document started, when its module scripts had run (DOMContentLoaded: the
// page is hydrated or rendered after that), the animation frame after that, and the load event.
constexpr const char* page_steps_script = R"js(
(() => {
  const post = (what) => window.webkit.messageHandlers.startupStep.postMessage(what + '@' + Date.now());
  post('document started');
  document.addEventListener('DOMContentLoaded', () => {
    post('module scripts ran (DOMContentLoaded)');
    requestAnimationFrame(() => post('next animation frame'));
  });
  window.addEventListener('load', () => post('load event'));
})();
)js";

void trace_page_steps(WebKitUserContentManager* content) {
    webkit_user_content_manager_register_script_message_handler(content, "startupStep");
    g_signal_connect(content, "script-message-received::startupStep", G_CALLBACK(mark_page_step), nullptr);
    WebKitUserScript* script = webkit_user_script_new(page_steps_script, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
}

gboolean mark_first_paint(GtkWidget*, GdkFrameClock*, gpointer) {
    startup_mark("first window frame after the page loaded");
    return G_SOURCE_REMOVE;
}

void mark_first_paint_after_load(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
    if (event == WEBKIT_LOAD_FINISHED) {
        gtk_widget_add_tick_callback(GTK_WIDGET(view), mark_first_paint, nullptr, nullptr);
    }
}

#ifdef NDEBUG
gboolean suppress_context_menu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer) {
    return TRUE;
}
#endif

}  // namespace

const CallsInFlight& page_calls_in_flight() { return calls_in_flight; }

void create_main_window(const AppConfig& config, const Bridge& bridge, ShellState& shell, bool dark) {
    const WindowConfig& w = config.window;
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    startup_mark("window made");
    shell.window = GTK_WINDOW(window);
    gtk_widget_set_name(window, std::string(w.label).c_str());
    gtk_window_set_role(GTK_WINDOW(window), std::string(w.label).c_str());
    gtk_window_set_title(GTK_WINDOW(window), std::string(w.title).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window), w.width, w.height);
    GdkGeometry limits{};
    limits.min_width = w.min_width;
    limits.min_height = w.min_height;
    gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &limits, GDK_HINT_MIN_SIZE);
    gtk_window_set_resizable(GTK_WINDOW(window), w.resizable);
    gtk_window_set_decorated(GTK_WINDOW(window), w.decorated);
    gtk_window_set_deletable(GTK_WINDOW(window), w.closable);
    gtk_window_set_focus_on_map(GTK_WINDOW(window), w.focused);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

    // A context of its own with nothing kept on disk: the page stores nothing in the web view.
    WebKitWebContext* context = webkit_web_context_new_ephemeral();
    webkit_web_context_register_uri_scheme(context, app_scheme, serve_page_file, const_cast<AppConfig*>(&config), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, app_scheme);
    // Module scripts are fetched in CORS mode; the page's own scheme must allow that.
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, app_scheme);

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    webkit_user_content_manager_register_script_message_handler(content, "colvane");
    g_signal_connect(content, "script-message-received::colvane", G_CALLBACK(on_page_message),
                     const_cast<Bridge*>(&bridge));

    startup_mark("web context made");
    GtkWidget* view = GTK_WIDGET(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                              "user-content-manager", content, nullptr));
    startup_mark("web view made");
    shell.view = view;
    attach_page(WEBKIT_WEB_VIEW(view));
    start_in_appearance(window, WEBKIT_WEB_VIEW(view), content, dark);
    if (std::getenv("COLVANE_STARTUP_TRACE")) trace_page_steps(content);
    inject_test_script(content);
    g_object_unref(content);
    g_object_unref(context);
    WebKitSettings* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(view));
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // The page is one plain form: it needs no compositing. Setting up OpenGL for it roughly doubled
    // the time to the first painted page under Xvfb (a software renderer compiles its shaders on
    // every first start), and a first start with an empty home folder suffered most.
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
#ifdef NDEBUG
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    g_signal_connect(view, "context-menu", G_CALLBACK(suppress_context_menu), nullptr);
#else
    webkit_settings_set_enable_developer_extras(settings, TRUE);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
#endif
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    if (std::getenv("COLVANE_STARTUP_TRACE")) {
        g_signal_connect(view, "load-changed", G_CALLBACK(mark_load_step), nullptr);
        g_signal_connect(view, "load-changed", G_CALLBACK(mark_first_paint_after_load), nullptr);
    }
    deliver_drag_and_drop(WEBKIT_WEB_VIEW(view));

    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), app_start_uri);
    startup_mark("page load asked");
    if (w.visible) {
        gtk_widget_show_all(window);
        if (w.focused) gtk_window_present(GTK_WINDOW(window));
    }
}

}  // namespace colvane
