// Drives the setup page in WebKitGTK with a scripted stand-in for the shell's bridge and checks the DOM.
//
// Usage: lurdek_page_test [--screenshots DIR]
// The page is served from the source folder under the scheme "lurdek-test" with the program's content
// security policy, so the page is also checked to run under it.

#include <gtk/gtk.h>
#include <libsoup/soup.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

#ifndef LURDEK_UI_DIR
#error "LURDEK_UI_DIR must name the folder holding index.html"
#endif
#ifndef LURDEK_TRUSTED_DOMAIN
#error "LURDEK_TRUSTED_DOMAIN must be defined by the build"
#endif

// Every load goes to this address, and the connect-form case checks that location.href still
// equals it afterwards.
#define PAGE_URI "lurdek-test://localhost/index.html"

// Global state shared across the file: serve reads `policy`, the js helpers drive `view`, and
// expect updates the counters and names `current_case` in failure messages.
typedef struct {
  GtkWidget* window;
  WebKitWebView* view;
  // The policy text is built once by page_policy before any load, and it is freed at the end of
  // main.
  char* policy;
  int passed, failed;
  const char* current_case;
} Harness;

// It is a single global because serve is registered with NULL user data and reads the policy from
// here.
static Harness harness;

// ---------------------------------------------------------------------------------------------- serving

static const char* content_type(const char* path) {
  // Matches on the request path's suffix; unknown suffixes fall back to application/octet-stream.
  if (g_str_has_suffix(path, ".html")) return "text/html";
  if (g_str_has_suffix(path, ".css")) return "text/css";
  if (g_str_has_suffix(path, ".js")) return "text/javascript";
  if (g_str_has_suffix(path, ".png")) return "image/png";
  return "application/octet-stream";
}

// Scheme handler for "lurdek-test". It reads the named file from LURDEK_UI_DIR and answers with
// its bytes. HTML responses also carry the Content-Security-Policy header, so the page under test
// runs under that policy.
static void serve(WebKitURISchemeRequest* request, gpointer user_data) {
  (void)user_data;
  const char* path = webkit_uri_scheme_request_get_path(request);
  // Only plain file names of the page folder: nothing below or above it.
  if (path == NULL || path[0] != '/' || strchr(path + 1, '/') != NULL || strstr(path, "..") != NULL) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  // `path + 1` drops the leading slash, so "/setup.js" becomes LURDEK_UI_DIR/setup.js.
  char* file = g_build_filename(LURDEK_UI_DIR, path + 1, NULL);
  char* data = NULL;
  gsize size = 0;
  // A missing file is answered with not-found, as a rejected path is. This is how the logo case's
  // "fehlt.png" fails to load.
  if (!g_file_get_contents(file, &data, &size, NULL)) {
    g_free(file);
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  g_free(file);
  // The memory stream takes ownership of `data` and releases it with g_free.
  GInputStream* stream = g_memory_input_stream_new_from_data(data, (gssize)size, g_free);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, (gint64)size);
  webkit_uri_scheme_response_set_content_type(response, content_type(path));
  // Only HTML responses get the policy header; scripts, styles and images load under the policy of
  // the document that requests them.
  if (g_str_has_suffix(path, ".html")) {
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Security-Policy", harness.policy);
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  }
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

// The program's policy for the page, with the hash source of setup.js computed here.
static char* page_policy(void) {
  // Reads setup.js from the same folder serve uses, so the hash covers the bytes the page actually
  // receives. An unreadable file aborts the whole run through g_error.
  char* file = g_build_filename(LURDEK_UI_DIR, "setup.js", NULL);
  char* script = NULL;
  gsize size = 0;
  if (!g_file_get_contents(file, &script, &size, NULL)) g_error("cannot read %s", file);
  g_free(file);
  GChecksum* checksum = g_checksum_new(G_CHECKSUM_SHA256);
  g_checksum_update(checksum, (const guchar*)script, (gssize)size);
  // SHA-256 yields 32 bytes. `digest_size` is in/out: it goes in as the buffer size and comes back
  // as the length written.
  guint8 digest[32];
  gsize digest_size = sizeof digest;
  g_checksum_get_digest(checksum, digest, &digest_size);
  g_checksum_free(checksum);
  g_free(script);
  // Standard padded base64, 44 characters for 32 bytes, placed after "sha256-" in script-src.
  char* hash = g_base64_encode(digest, digest_size);
  // setup.js is allowed both as 'self' and by its hash. Images may come from the page's own origin
  // and from https subdomains of LURDEK_TRUSTED_DOMAIN. Any other inline script has no matching
  // source.
  char* policy = g_strdup_printf(
      "default-src 'self'; script-src 'self' 'sha256-%s'; style-src 'self'; img-src 'self' https://*.%s; "
      "connect-src ipc: http://ipc.localhost; base-uri 'none'; form-action 'none'; frame-ancestors 'none'",
      hash, LURDEK_TRUSTED_DOMAIN);
  g_free(hash);
  return policy;
}

// ---------------------------------------------------------------------------------------------- page control

// Records every call and leaves each promise pending until the test settles it.
static const char* kStub =
    "window.__calls = [];"
    "window.__pending = [];"
    "window.__settle = (cmd, ok, value) => {"
    "  const i = window.__pending.findIndex((p) => p.cmd === cmd);"
    "  if (i < 0) return false;"
    "  const p = window.__pending.splice(i, 1)[0];"
    "  if (ok) p.resolve(value); else p.reject(value);"
    "  return true;"
    "};"
    "window.__LURDEK__ = Object.freeze({core: Object.freeze({invoke(cmd, args) {"
    "  window.__calls.push({cmd, args: args === undefined ? null : args});"
    "  return new Promise((resolve, reject) => window.__pending.push({cmd, resolve, reject}));"
    "}})});";

// A nested main loop plus a string that an async callback hands back to its caller. snapshot
// reuses it with `result` carrying the PNG path in.
typedef struct {
  GMainLoop* loop;
  char* result;
} Wait;

// Stores either the value's string form or an "<error: …>" marker, then quits the nested loop so
// that js can return.
static void on_evaluated(GObject* source, GAsyncResult* result, gpointer data) {
  Wait* wait = data;
  GError* error = NULL;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value == NULL) {
    wait->result = g_strdup_printf("<error: %s>", error->message);
    g_error_free(error);
  } else {
    wait->result = jsc_value_to_string(value);
    g_object_unref(value);
  }
  g_main_loop_quit(wait->loop);
}

// The JSON text of `expression` evaluated in the page.
static char* js(const char* expression) {
  // The expression is wrapped in an arrow call and JSON.stringify, so answers compare as JSON
  // text: a false `hidden` reads "false" and the string 'x' reads "\"x\"".
  char* script = g_strdup_printf("JSON.stringify((() => (%s))())", expression);
  Wait wait = {g_main_loop_new(NULL, FALSE), NULL};
  // Evaluates in the main world and blocks in a nested loop until on_evaluated quits it. Each call
  // is thereby synchronous for the cases, and page work such as promise callbacks can run while it
  // waits.
  webkit_web_view_evaluate_javascript(harness.view, script, -1, NULL, NULL, NULL, on_evaluated, &wait);
  g_main_loop_run(wait.loop);
  g_main_loop_unref(wait.loop);
  g_free(script);
  return wait.result;
}

// Runs a statement for its side effects only. The wrapper returns true so the evaluation has a
// value, and the result, including an error marker for a thrown statement, is discarded.
static void run(const char* statement) {
  char* script = g_strdup_printf("(() => { %s; return true; })()", statement);
  g_free(js(script));
  g_free(script);
}

// Compares JSON texts exactly, so key order and spacing matter. A mismatch is counted and printed
// with the current case name, but the case continues with its next check.
static void expect(const char* expression, const char* expected_json) {
  char* actual = js(expression);
  if (strcmp(actual, expected_json) == 0) {
    harness.passed++;
  } else {
    harness.failed++;
    fprintf(stderr, "FAIL [%s] %s\n  expected %s\n  actual   %s\n", harness.current_case, expression,
            expected_json, actual);
  }
  g_free(actual);
}

// A one-shot timeout; removing the source lets pump unref its loop right after.
static gboolean quit_loop(gpointer loop) {
  g_main_loop_quit(loop);
  return G_SOURCE_REMOVE;
}

// Runs the main loop for a fixed time so that page timers, image loads and promise chains can
// advance without an evaluation pending.
static void pump(guint milliseconds) {
  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  g_timeout_add(milliseconds, quit_loop, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
}

// Waits (up to two seconds) until `expression` gives `expected_json`, then checks it.
static void expect_eventually(const char* expression, const char* expected_json) {
  // Polls up to 100 times with 20 ms between tries, about two seconds. The closing expect records
  // the outcome either way, so a timeout shows up as an ordinary failure.
  for (int i = 0; i < 100; ++i) {
    char* actual = js(expression);
    gboolean done = strcmp(actual, expected_json) == 0;
    g_free(actual);
    if (done) break;
    pump(20);
  }
  expect(expression, expected_json);
}

// Quits the load loop only on FINISHED; earlier load events pass by.
static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer loop) {
  (void)view;
  if (event == WEBKIT_LOAD_FINISHED) g_main_loop_quit(loop);
}

// A fresh load of the page, with the stub bridge or without any.
static void load_page(gboolean with_bridge) {
  // Removing every script first keeps the previous case's stub out of this load. The stub is
  // injected at document start, so __LURDEK__ exists before setup.js runs.
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(harness.view);
  webkit_user_content_manager_remove_all_scripts(content);
  if (with_bridge) {
    WebKitUserScript* script = webkit_user_script_new(
        kStub, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, NULL, NULL);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  // The handler lives for this one load only. Disconnecting it afterwards keeps later loads from
  // quitting a loop that has already been freed.
  gulong handler = g_signal_connect(harness.view, "load-changed", G_CALLBACK(on_load_changed), loop);
  webkit_web_view_load_uri(harness.view, PAGE_URI);
  g_main_loop_run(loop);
  g_signal_handler_disconnect(harness.view, handler);
  g_main_loop_unref(loop);
}

// Expressions used by many cases.
#define SHOWN                                                                                              \
  "[...document.querySelectorAll('.step')].filter((s) => getComputedStyle(s).display !== 'none').map((s) " \
  "=> s.id)"
// The body has no id, so with only the body focused this yields "".
#define FOCUS "document.activeElement ? document.activeElement.id : null"
#define CALLS "window.__calls"
// `#ok` stringifies the bare token, so SETTLE("resume", true, X) becomes window.__settle('resume',
// true, X), with X pasted in as a JavaScript expression.
#define SETTLE(cmd, ok, value) "window.__settle('" cmd "', " #ok ", " value ")"

// `text_json` must be a JavaScript expression such as "'firma'", not raw text. The click on check
// then submits the address form.
static void type_and_check(const char* text_json) {
  char* statement = g_strdup_printf(
      "document.getElementById('address').value = %s; "
      "document.getElementById('check').click()",
      text_json);
  run(statement);
  g_free(statement);
}

// A plain check_address answer with no demo badge, logo or update, for cases that only need the
// confirm step.
#define BUSINESS "{brand_name: 'Tischlerei Nord', demo: false, logo_url: null, update: null}"

// Loads the page, answers resume with "setup" and submits `text`, answering check_address with `answer`.
static void reach_confirm(const char* answer) {
  // Afterwards __calls holds resume at index 0 and check_address at index 1, which is why the
  // connect cases look for their call at index 2.
  load_page(TRUE);
  run(SETTLE("resume", true, "{state: 'setup'}"));
  type_and_check("'firma'");
  char* settle = g_strdup_printf("window.__settle('check_address', true, %s)", answer);
  run(settle);
  g_free(settle);
}

// ---------------------------------------------------------------------------------------------- cases

static void case_without_bridge_loading_stays(void) {
  // No stub is injected, so the page finds no bridge and must stay on its loading step with its
  // accessible status text.
  load_page(FALSE);
  expect(SHOWN, "[\"loading\"]");
  expect("document.querySelector('#loading .spinner').getAttribute('aria-hidden')", "\"true\"");
  expect("document.querySelector('#loading p').textContent", "\"Ihr Stavrik wird geöffnet \u2026\"");
  expect("document.getElementById('loading').getAttribute('aria-live')", "\"polite\"");
}

static void case_first_paint_is_loading_while_resume_pends(void) {
  // The stub leaves resume pending, so only the loading step shows and exactly one call, with null
  // args, has been made.
  load_page(TRUE);
  expect(SHOWN, "[\"loading\"]");
  expect(CALLS, "[{\"cmd\":\"resume\",\"args\":null}]");
  expect("getComputedStyle(document.querySelector('.spinner')).animationName", "\"spin\"");
}

static void case_resume_states(void) {
  // Each row gives the resume answer and whether it resolves or rejects. It then gives the visible
  // steps, the focused id, and optionally a message element with its expected text.
  struct {
    const char* answer;
    gboolean ok;
    const char* shown;
    const char* focus;
    const char* message_id;
    const char* message;
  } rows[] = {
      {"{state: 'setup'}", TRUE, "[\"setup\"]", "\"address\"", NULL, NULL},
      {"{state: 'offline', message: 'Keine Verbindung zu Ihrem Stavrik.'}", TRUE, "[\"offline\"]",
       "\"retry\"", "offline-message", "\"Keine Verbindung zu Ihrem Stavrik.\""},
      {"'Abgelehnt'", FALSE, "[\"offline\"]", "\"retry\"", "offline-message", "\"Abgelehnt\""},
      {"{state: 'update', message: 'Neuere Version nötig.'}", TRUE, "[\"update\"]", "\"\"", "update-message",
       "\"Neuere Version nötig.\""},
      {"{state: 'opening'}", TRUE, "[\"loading\"]", "\"\"", NULL, NULL},
      {"{state: 'unbekannt'}", TRUE, "[\"loading\"]", "\"\"", NULL, NULL},
  };
  for (size_t i = 0; i < G_N_ELEMENTS(rows); ++i) {
    // Each row gets a fresh load, so each resume answer is the first one the page sees.
    load_page(TRUE);
    char* settle =
        g_strdup_printf("window.__settle('resume', %s, %s)", rows[i].ok ? "true" : "false", rows[i].answer);
    run(settle);
    g_free(settle);
    expect(SHOWN, rows[i].shown);
    expect(FOCUS, rows[i].focus);  // the body has no id: "" means nothing was focused
    if (rows[i].message_id != NULL) {
      char* text = g_strdup_printf("document.getElementById('%s').textContent", rows[i].message_id);
      expect(text, rows[i].message);
      g_free(text);
    }
  }
  // The update step offers no way on.
  expect("document.querySelectorAll('#update button').length", "0");
}

static void case_retry_and_other_from_offline(void) {
  // A rejected resume leads to the offline step, and retry sends resume again, giving two resume
  // calls. The "other" button then leads to setup with the field focused.
  load_page(TRUE);
  run(SETTLE("resume", false, "'weg'"));
  run("document.getElementById('retry').click()");
  expect(SHOWN, "[\"loading\"]");
  expect("window.__calls.map((c) => c.cmd)", "[\"resume\",\"resume\"]");
  run(SETTLE("resume", true, "{state: 'offline', message: 'noch weg'}"));
  expect(SHOWN, "[\"offline\"]");
  run("document.getElementById('other').click()");
  expect(SHOWN, "[\"setup\"]");
  expect(FOCUS, "\"address\"");
}

static void case_check_sends_text_unchanged_and_shows_busy_label(void) {
  // Each pair is an input expression and the JSON expected in args.input. Both the empty text and
  // the padded text must be sent exactly as typed.
  const char* inputs[][2] = {{"''", "\"\""}, {"'  Firma Nord  '", "\"  Firma Nord  \""}};
  for (size_t i = 0; i < G_N_ELEMENTS(inputs); ++i) {
    load_page(TRUE);
    run(SETTLE("resume", true, "{state: 'setup'}"));
    type_and_check(inputs[i][0]);
    expect("window.__calls[1].cmd", "\"check_address\"");
    expect("window.__calls[1].args.input", inputs[i][1]);
    expect("document.getElementById('check').disabled", "true");
    expect("document.getElementById('check').textContent", "\"Wird geprüft \u2026\"");
    expect("document.getElementById('address').disabled", "false");
    // Rejecting the check shows its message under the field, focuses the field again and restores
    // the check button.
    run(SETTLE("check_address", false, "'Bitte geben Sie die Adresse Ihres Stavriks ein.'"));
    expect(SHOWN, "[\"setup\"]");
    expect("document.getElementById('address-error').hidden", "false");
    expect("document.getElementById('address-error').textContent",
           "\"Bitte geben Sie die Adresse Ihres Stavriks ein.\"");
    expect(FOCUS, "\"address\"");
    expect("[document.getElementById('check').disabled, document.getElementById('check').textContent]",
           "[false,\"Weiter\"]");
  }
  // The page never navigated: the form's own submission was cancelled.
  expect("location.href", "\"" PAGE_URI "\"");
}

static void case_rejection_is_shown_as_text(void) {
  load_page(TRUE);
  run(SETTLE("resume", true, "{state: 'setup'}"));
  type_and_check("'x'");
  // Markup in a rejection must render as literal text, so the error element gets no child
  // elements.
  run(SETTLE("check_address", false, "'<b>x</b>'"));
  expect("document.getElementById('address-error').textContent", "\"<b>x</b>\"");
  expect("document.getElementById('address-error').children.length", "0");
}

static void case_confirm_shows_the_business(void) {
  // After a plain answer, the confirm step shows the name with badge and update note hidden, and
  // focus on connect.
  reach_confirm(BUSINESS);
  expect(SHOWN, "[\"confirm\"]");
  expect("document.getElementById('business-name').textContent", "\"Tischlerei Nord\"");
  expect("document.getElementById('business-demo').hidden", "true");
  expect("document.getElementById('confirm-update').hidden", "true");
  expect("document.getElementById('connect').disabled", "false");
  expect(FOCUS, "\"connect\"");
  expect("[document.getElementById('check').disabled, document.getElementById('check').textContent]",
         "[false,\"Weiter\"]");

  // A second check with demo true shows the badge; the name is text, never markup.
  run("document.getElementById('back').click()");
  // A second check through back must replace the earlier business.
  type_and_check("'firma2'");
  run(SETTLE("check_address", true, "{brand_name: '<i>Demo</i>', demo: true, logo_url: null, update: null}"));
  expect("document.getElementById('business-demo').hidden", "false");
  expect("document.getElementById('business-demo').textContent", "\"Testzugang\"");
  expect("document.getElementById('business-name').textContent", "\"<i>Demo</i>\"");
  expect("document.getElementById('business-name').children.length", "0");
}

static void case_update_answer_disables_connect(void) {
  // An answer carrying update text shows that text and disables connect, so focus goes to back
  // instead.
  reach_confirm(
      "{brand_name: 'Alt', demo: false, logo_url: null, update: 'Ihr Stavrik braucht eine neuere Version.'}");
  expect(SHOWN, "[\"confirm\"]");
  expect("document.getElementById('confirm-update').hidden", "false");
  expect("document.getElementById('confirm-update').textContent",
         "\"Ihr Stavrik braucht eine neuere Version.\"");
  expect("document.getElementById('connect').disabled", "true");
  expect(FOCUS, "\"back\"");
  // An answer without update enables the button again and hides the message.
  run("document.getElementById('back').click()");
  type_and_check("'neu'");
  run(SETTLE("check_address", true, BUSINESS));
  expect("[document.getElementById('connect').disabled, document.getElementById('confirm-update').hidden]",
         "[false,true]");
  expect(FOCUS, "\"connect\"");
}

static void case_logo_shows_only_once_loaded(void) {
  // The logo address is served by serve. The check waits until the image has loaded before it
  // expects the image to show.
  reach_confirm(
      "{brand_name: 'Mit Logo', demo: false, logo_url: 'lurdek-test://localhost/lurdek-ai-logo.png', "
      "update: null}");
  expect_eventually("document.getElementById('business-logo').hidden", "false");
  // The next answer has no logo: the earlier one must not show, and no source is left.
  run("document.getElementById('back').click()");
  type_and_check("'ohne'");
  run(SETTLE("check_address", true, BUSINESS));
  // Waits so that any late load of the earlier logo would already have shown it.
  pump(200);
  expect("document.getElementById('business-logo').hidden", "true");
  expect("document.getElementById('business-logo').hasAttribute('src')", "false");
  // A logo that does not load stays hidden.
  run("document.getElementById('back').click()");
  type_and_check("'kaputt'");
  // "fehlt.png" is not in the folder, so the image load fails and the logo must stay hidden.
  run(SETTLE(
      "check_address", true,
      "{brand_name: 'Kaputt', demo: false, logo_url: 'lurdek-test://localhost/fehlt.png', update: null}"));
  // Gives the failed load time to finish before the check.
  pump(300);
  expect("document.getElementById('business-logo').hidden", "true");
}

static void case_connect(void) {
  // The field is edited after the check answered. Connect must still send "firma", the text that
  // was checked.
  reach_confirm(BUSINESS);
  // The field changes after the check answered: connect still sends the confirmed text.
  run("document.getElementById('address').value = 'geaendert'");
  run("document.getElementById('connect').click()");
  expect("window.__calls[2]", "{\"cmd\":\"connect\",\"args\":{\"input\":\"firma\"}}");
  expect("[document.getElementById('connect').disabled, document.getElementById('connect').textContent]",
         "[true,\"Wird geöffnet \u2026\"]");
  // A rejected connect keeps the confirm step, shows the message and resets the button's label.
  run(SETTLE("connect", false, "'Der Stavrik konnte nicht geöffnet werden.'"));
  expect(SHOWN, "[\"confirm\"]");
  expect("document.getElementById('confirm-error').textContent",
         "\"Der Stavrik konnte nicht geöffnet werden.\"");
  expect("document.getElementById('confirm-error').hidden", "false");
  expect("[document.getElementById('connect').disabled, document.getElementById('connect').textContent]",
         "[false,\"Ja, Stavrik öffnen\"]");
  // A second attempt hides the sentence first; its answer leaves the page on the loading step.
  run("document.getElementById('connect').click()");
  expect("document.getElementById('confirm-error').hidden", "true");
  // A connect resolving with null moves the page to the loading step, and the button stays busy.
  run(SETTLE("connect", true, "null"));
  expect(SHOWN, "[\"loading\"]");
  expect("[document.getElementById('connect').disabled, document.getElementById('connect').textContent]",
         "[true,\"Wird geöffnet \u2026\"]");
}

static void case_connect_sends_the_checked_text_even_if_edited_during_the_check(void) {
  // Here the field is edited while the check is still pending, not after it.
  load_page(TRUE);
  run(SETTLE("resume", true, "{state: 'setup'}"));
  type_and_check("'firma'");
  // The field stays editable while the check runs; the answer is about "firma".
  run("document.getElementById('address').value = 'andere'");
  run(SETTLE("check_address", true, BUSINESS));
  expect(SHOWN, "[\"confirm\"]");
  run("document.getElementById('connect').click()");
  expect("window.__calls[2]", "{\"cmd\":\"connect\",\"args\":{\"input\":\"firma\"}}");
}

static void case_other_address_keeps_the_text(void) {
  // Back returns to setup, keeping the field's text and putting focus in the field.
  reach_confirm(BUSINESS);
  run("document.getElementById('back').click()");
  expect(SHOWN, "[\"setup\"]");
  expect("document.getElementById('address').value", "\"firma\"");
  expect(FOCUS, "\"address\"");
}

static void case_runs_under_the_policy(void) {
  // The single resume call shows that setup.js ran under the policy. The injected inline script
  // has no matching hash, so it must not set __inline.
  load_page(TRUE);
  // An inline script added by anyone is refused by the page's policy; setup.js itself ran.
  run("const s = document.createElement('script'); s.textContent = 'window.__inline = 1'; "
      "document.body.appendChild(s)");
  expect("window.__inline === undefined", "true");
  expect("window.__calls.length", "1");
}

// ---------------------------------------------------------------------------------------------- screenshots

static void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
  // Here `result` carries the output PNG path in, not a value out.
  Wait* wait = data;
  GError* error = NULL;
  cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (surface == NULL) {
    fprintf(stderr, "snapshot failed: %s\n", error->message);
    g_error_free(error);
  } else {
    cairo_surface_write_to_png(surface, wait->result);
    cairo_surface_destroy(surface);
  }
  g_main_loop_quit(wait->loop);
}

// Pumps 400 ms, then writes the visible region to DIR/setup-STEP.png, blocking in a nested loop
// until the snapshot finishes.
static void snapshot(const char* dir, const char* step) {
  pump(400);  // let the layout and the image settle
  char* name = g_strdup_printf("setup-%s.png", step);
  Wait wait = {g_main_loop_new(NULL, FALSE), g_build_filename(dir, name, NULL)};
  webkit_web_view_get_snapshot(harness.view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                               NULL, on_snapshot, &wait);
  g_main_loop_run(wait.loop);
  g_main_loop_unref(wait.loop);
  printf("wrote %s\n", wait.result);
  g_free(wait.result);
  g_free(name);
}

// Takes one snapshot each of the loading, setup, confirm, offline and update steps. It runs
// instead of the cases, and its exit status is always 0.
static void take_screenshots(const char* dir) {
  load_page(TRUE);
  snapshot(dir, "loading");
  run(SETTLE("resume", true, "{state: 'setup'}"));
  run("document.getElementById('address').value = 'meinbetrieb'");
  snapshot(dir, "setup");
  type_and_check("'meinbetrieb'");
  run(SETTLE(
      "check_address", true,
      "{brand_name: 'Tischlerei Nord', demo: true, logo_url: 'lurdek-test://localhost/lurdek-ai-logo.png', "
      "update: null}"));
  snapshot(dir, "confirm");
  load_page(TRUE);
  run(SETTLE("resume", true,
             "{state: 'offline', message: 'Keine Verbindung zu Ihrem Stavrik. Bitte prüfen Sie die "
             "Internetverbindung und versuchen Sie es erneut.'}"));
  snapshot(dir, "offline");
  load_page(TRUE);
  run(SETTLE(
      "resume", true,
      "{state: 'update', message: 'Ihr Stavrik braucht eine neuere Version dieses Programms (mindestens "
      "0.2.0, installiert ist 0.1.0). Bitte laden Sie die aktuelle Version herunter.'}"));
  snapshot(dir, "update");
}

// ---------------------------------------------------------------------------------------------- main

int main(int argc, char** argv) {
  // gtk_init must come before any widget or WebKit use. The policy is built before the scheme is
  // registered, so it exists before serve can answer an HTML request.
  gtk_init(&argc, &argv);
  harness.policy = page_policy();

  // webkit_web_view_new also uses the default context, so the view sees this scheme registration.
  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_register_uri_scheme(context, "lurdek-test", serve, NULL, NULL);
  // The scheme is registered as secure only, not as local.
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        "lurdek-test");

  harness.window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(harness.window), 1280, 860);
  harness.view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  gtk_container_add(GTK_CONTAINER(harness.window), GTK_WIDGET(harness.view));
  gtk_widget_show_all(harness.window);

  // Only exactly "--screenshots DIR" selects screenshots; any other arguments run the cases.
  if (argc == 3 && strcmp(argv[1], "--screenshots") == 0) {
    take_screenshots(argv[2]);
    return 0;
  }

  // Cases run in table order, each loading the page itself. A case fails when the failure count
  // grows while it runs.
  struct {
    const char* name;
    void (*run)(void);
  } cases[] = {
      {"without bridge the loading step stays", case_without_bridge_loading_stays},
      {"first paint is loading while resume pends", case_first_paint_is_loading_while_resume_pends},
      {"resume answers choose the step", case_resume_states},
      {"retry and other business from offline", case_retry_and_other_from_offline},
      {"check sends the text unchanged and shows its busy label",
       case_check_sends_text_unchanged_and_shows_busy_label},
      {"a rejection is shown as text", case_rejection_is_shown_as_text},
      {"confirm shows the business", case_confirm_shows_the_business},
      {"an update answer disables connect", case_update_answer_disables_connect},
      {"the logo shows only once loaded", case_logo_shows_only_once_loaded},
      {"connect", case_connect},
      {"connect sends the checked text even if edited during the check",
       case_connect_sends_the_checked_text_even_if_edited_during_the_check},
      {"other address keeps the text", case_other_address_keeps_the_text},
      {"the page runs under its policy", case_runs_under_the_policy},
  };
  for (size_t i = 0; i < G_N_ELEMENTS(cases); ++i) {
    harness.current_case = cases[i].name;
    int failed_before = harness.failed;
    cases[i].run();
    printf("%s: %s\n", harness.failed == failed_before ? "ok  " : "FAIL", cases[i].name);
  }
  printf("%d passed, %d failed\n", harness.passed, harness.failed);
  gtk_widget_destroy(harness.window);
  g_free(harness.policy);
  // Exit status is 1 if any expectation failed in any case.
  return harness.failed == 0 ? 0 : 1;
}
