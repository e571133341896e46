/*
 * Specializes RefTraits so that GRef can hold boxed WebKit and libsoup values with their own ref
 * and unref functions instead of g_object_ref.
 */
#pragma once
// Reference traits of the boxed WebKit and libsoup types the backend keeps beyond a callback.

#include <webkit2/webkit2.h>

#include "support/glib_ptr.hpp"

namespace lurdek::shell::gtk {

// Copying a GRef of a script dialog adds a reference, so the dialog can be answered after its
// signal handler has returned.
template <>
struct RefTraits<WebKitScriptDialog> {
  static WebKitScriptDialog* ref(WebKitScriptDialog* p) { return webkit_script_dialog_ref(p); }
  static void unref(WebKitScriptDialog* p) { webkit_script_dialog_unref(p); }
};

template <>
struct RefTraits<WebKitScriptMessageReply> {
  static WebKitScriptMessageReply* ref(WebKitScriptMessageReply* p) {
    return webkit_script_message_reply_ref(p);
  }
  static void unref(WebKitScriptMessageReply* p) { webkit_script_message_reply_unref(p); }
};

template <>
struct RefTraits<WebKitUserScript> {
  static WebKitUserScript* ref(WebKitUserScript* p) { return webkit_user_script_ref(p); }
  static void unref(WebKitUserScript* p) { webkit_user_script_unref(p); }
};

// These headers come from libsoup rather than WebKit, but they are held the same way.
template <>
struct RefTraits<SoupMessageHeaders> {
  static SoupMessageHeaders* ref(SoupMessageHeaders* p) { return soup_message_headers_ref(p); }
  static void unref(SoupMessageHeaders* p) { soup_message_headers_unref(p); }
};

}  // namespace lurdek::shell::gtk
