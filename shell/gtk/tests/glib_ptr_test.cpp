// Ownership through GRef: every reference taken is given back exactly once.
#include "support/glib_ptr.hpp"

#include <gio/gio.h>
#include <gtest/gtest.h>

namespace lurdek::shell::gtk {
namespace {

// Counts finalisations of the objects it watches.
struct Finalized {
  // Each finalisation raises the count through a weak reference, which adds no reference, so the
  // counts read in the tests stay exact.
  int count = 0;
  // The callback writes through this pointer, so the Finalized must outlive every object it
  // watches.
  void watch(gpointer object) {
    g_object_weak_ref(
        G_OBJECT(object), [](gpointer data, GObject*) { ++static_cast<Finalized*>(data)->count; }, this);
  }
};

// Reads GObject's public ref_count field directly, which shows how many references the holders
// have.
guint refs(gpointer object) { return G_OBJECT(object)->ref_count; }

// g_object_new returns one reference that adopt takes over without adding, retain and the copy
// each add one, and the move passes one along without adding, so the count runs 1, 2, 3, 3.
TEST(GRef, AdoptTakesOverRetainAddsAndBothGiveBackOnce) {
  Finalized finalized;
  GObject* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  finalized.watch(object);
  {
    auto owner = adopt_ref(object);
    EXPECT_EQ(refs(object), 1u);
    {
      auto second = retain_ref(object);
      EXPECT_EQ(refs(object), 2u);
      auto copy = second;
      EXPECT_EQ(refs(object), 3u);
      auto moved = std::move(copy);
      EXPECT_EQ(refs(object), 3u);
      // A moved-from holder is empty and tests false.
      EXPECT_FALSE(copy);
      EXPECT_EQ(moved.get(), object);
    }
    // Back to 1: second and moved gave back their references, and the moved-from copy held none.
    EXPECT_EQ(refs(object), 1u);
    EXPECT_EQ(finalized.count, 0);
  }
  EXPECT_EQ(finalized.count, 1);
}

TEST(GRef, AssignmentResetAndReleaseMoveOwnership) {
  Finalized finalized;
  GObject* first = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  GObject* second = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
  finalized.watch(first);
  finalized.watch(second);
  auto holder = adopt_ref(first);
  holder = adopt_ref(second);  // the first goes
  EXPECT_EQ(finalized.count, 1);
  EXPECT_EQ(holder.get(), second);
  GObject* released = holder.release();
  EXPECT_FALSE(holder);
  EXPECT_EQ(finalized.count, 1);
  // release handed the raw reference out without unreffing, so adopting it again restores exact
  // ownership.
  auto again = adopt_ref(released);
  again.reset();
  EXPECT_EQ(finalized.count, 2);
  again.reset();  // resetting an empty holder does nothing
  EXPECT_EQ(finalized.count, 2);
}

// A G_TYPE_INITIALLY_UNOWNED object starts with a floating reference; sinking turns it into the
// holder's own, so the count is 1, not 2.
TEST(GRef, SinkOwnsAFloatingObject) {
  Finalized finalized;
  GObject* floating = G_OBJECT(g_object_new(G_TYPE_INITIALLY_UNOWNED, nullptr));
  finalized.watch(floating);
  {
    auto owner = sink_ref(floating);
    EXPECT_FALSE(g_object_is_floating(floating));
    EXPECT_EQ(refs(floating), 1u);
  }
  EXPECT_EQ(finalized.count, 1);
}

TEST(GRef, BoxedTypesUseTheirOwnReferenceFunctions) {
  const char text[] = "bytes";
  // sizeof text includes the terminating NUL, so the bytes read back below can be built into a
  // std::string.
  GBytes* bytes = g_bytes_new(text, sizeof text);
  auto owner = adopt_ref(bytes);
  {
    // The copy takes and gives back its own reference, so the data must still be readable after it
    // is gone.
    auto copy = owner;
    EXPECT_EQ(copy.get(), bytes);
  }
  gsize size = 0;
  EXPECT_EQ(std::string(static_cast<const char*>(g_bytes_get_data(owner.get(), &size))), "bytes");
}

TEST(GUniquePtr, FreesStringsAndErrors) {
  GUniquePtr<char> text(g_strdup("frei"));
  EXPECT_STREQ(text.get(), "frei");
  GUniquePtr<GError> error(g_error_new_literal(G_IO_ERROR, G_IO_ERROR_FAILED, "kaputt"));
  EXPECT_STREQ(error->message, "kaputt");
  GErrorOut out;
  EXPECT_FALSE(out);
  // g_set_error_literal needs an empty slot, which the check above shows out() offers.
  g_set_error_literal(out.out(), G_IO_ERROR, G_IO_ERROR_FAILED, "nochmal");
  EXPECT_STREQ(out.message(), "nochmal");
}

}  // namespace
}  // namespace lurdek::shell::gtk
