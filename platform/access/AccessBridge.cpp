// The bridge to AT-SPI. Sections:
//   1. what the two threads share
//   2. the objects ATK is shown: one GObject type per kind of node
//   3. the bridge's thread: building the objects, following the
//      descriptions, running GLib's loop
//   4. the program's side
//
// Everything in sections 2 and 3 runs on the bridge's thread only.

#include "platform/access/AccessBridge.h"

#include "platform/base/ProgramDescription.h"

#include <atk-bridge.h>
#include <atk/atk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

// ---- 1. what the two threads share ---------------------------------------

namespace {

// A description of the window together with where and how large it is drawn. Equal descriptions at
// another origin or scale still differ, because screen positions depend on all three.
struct Screen {
  AccessibleTree tree;
  TPoint origin;
  // The scale in half steps: 2 is one screen pixel to a unit, 3 is one and a half, 4 is two.
  int halves = 2;
  bool operator==(const Screen&) const = default;
};

}  // namespace

// Both threads own this through a shared_ptr, so it outlives whichever side goes first. The mutex
// guards latest, updatePosted, requests and ended; wake is set before the thread starts and is
// called without the lock.
struct AccessBridge::Shared {
  std::mutex mutex;
  Wake wake;
  Screen latest;
  // True from the moment Publish posts ShowLatest until that callback copies latest, so at most
  // one such callback is pending.
  bool updatePosted = false;
  std::deque<AccessRequest> requests;
  bool ended = false;
  std::condition_variable endedChanged;
};

namespace {

using Shared = AccessBridge::Shared;

// What the bridge's thread serves. ATK asks for its root with no context to
// find it by, hence the one pointer, set and read on that thread only.
struct Served {
  std::shared_ptr<Shared> shared;
  // The thread's own copy of the description. ATK's questions are answered from it without the
  // mutex, and only ShowLatest replaces it.
  Screen shown;
  AtkObject* root = nullptr;
  AtkObject* frame = nullptr;
  // MakeChildren gives entry i the index i into shown.tree.children. The vector holds one
  // reference to each object, which DropChildren gives back.
  std::vector<AtkObject*> children;
  GMainLoop* loop = nullptr;
  struct Listener {
    guint signal;
    gulong hook;
  };
  std::map<guint, Listener> listeners;
  // Ids start at 1 because AddListener returns 0 when it has hooked nothing.
  guint nextListener = 1;
};
// Points at a local variable of Serve and is null outside its run, which is why the callbacks test
// it before use.
Served* served = nullptr;

// Latin-1 codes equal the first 256 Unicode code points, so a character needs one or two bytes.
// For example 0xE9 becomes 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9. The cast to unsigned char
// matters: a negative char would pass the test for ASCII.
std::string Utf8(const AnsiString& latin1) {
  std::string out;
  for (const char ch : latin1) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// Hands a request from ATK over to the program's side, which collects it with TakeRequest.
void Queue(AccessRequest request) {
  if (served == nullptr) return;
  Shared& shared = *served->shared;
  {
    const std::lock_guard lock(shared.mutex);
    shared.requests.push_back(std::move(request));
  }
  // Called after the lock is released, so that a woken thread can enter TakeRequest without
  // waiting for this one.
  shared.wake();
}

// ---- 2. the objects ATK is shown -----------------------------------------

// Every node is one of these; `index` says which: the application, the
// frame, or a child of the frame.
constexpr int kApplication = -2;
// Both special values are negative, which leaves 0 and up to be used directly as positions among
// the children.
constexpr int kFrame = -1;

// The AtkObject must stay the first member: GObject treats a pointer to the instance as a pointer
// to its parent type, and IndexOf casts it back.
struct Node {
  AtkObject parent;
  int index;
};
struct NodeClass {
  AtkObjectClass parent;
};

int IndexOf(gpointer object) {
  return reinterpret_cast<Node*>(object)->index;
}

// Finds the current description of an object. The result is null for the application, which has
// none, and for an index past the present children, as an object someone still references may
// have. The pointer leads into served->shown, so it must not be kept across an update.
const AccessibleNode* Described(gpointer object) {
  if (served == nullptr) return nullptr;
  const int index = IndexOf(object);
  if (index == kFrame) return &served->shown.tree.window;
  if (index >= 0 && static_cast<size_t>(index) < served->shown.tree.children.size()) {
    return &served->shown.tree.children[static_cast<size_t>(index)];
  }
  return nullptr;
}

// -- AtkObject

gint NChildren(AtkObject* object) {
  // The application has exactly one child, the frame; the children of the frame have none of their
  // own.
  if (served == nullptr) return 0;
  if (IndexOf(object) == kApplication) return 1;
  if (IndexOf(object) == kFrame) return static_cast<gint>(served->children.size());
  return 0;
}

AtkObject* RefChild(AtkObject* object, gint i) {
  if (served == nullptr || i < 0) return nullptr;
  AtkObject* child = nullptr;
  if (IndexOf(object) == kApplication && i == 0) child = served->frame;
  if (IndexOf(object) == kFrame && static_cast<size_t>(i) < served->children.size()) {
    child = served->children[static_cast<size_t>(i)];
  }
  // The caller receives a reference of its own and must release it; the one held in Served is
  // untouched.
  return child != nullptr ? ATK_OBJECT(g_object_ref(child)) : nullptr;
}

gint IndexInParent(AtkObject* object) {
  const int index = IndexOf(object);
  if (index == kApplication) return -1;
  return index == kFrame ? 0 : index;
}

// Builds a fresh set from the current description on each call; the caller owns it. NotifyState in
// Follow announces changes to the same states, so a state added here that can change needs a
// matching line there.
AtkStateSet* RefStateSet(AtkObject* object) {
  AtkStateSet* set = atk_state_set_new();
  if (IndexOf(object) == kApplication) return set;
  const AccessibleNode* node = Described(object);
  // The object's child is no longer described, so a client that kept it is told that it is dead.
  if (node == nullptr) {
    atk_state_set_add_state(set, ATK_STATE_DEFUNCT);
    return set;
  }
  atk_state_set_add_state(set, ATK_STATE_ENABLED);
  atk_state_set_add_state(set, ATK_STATE_SENSITIVE);
  if (node->showing) {
    atk_state_set_add_state(set, ATK_STATE_VISIBLE);
    atk_state_set_add_state(set, ATK_STATE_SHOWING);
  }
  if (node->focusable) atk_state_set_add_state(set, ATK_STATE_FOCUSABLE);
  // The frame's "focus" is the window system's: it is the active window.
  const bool frame = IndexOf(object) == kFrame;
  if (node->focused) atk_state_set_add_state(set, frame ? ATK_STATE_ACTIVE : ATK_STATE_FOCUSED);
  if (node->role == AccessRole::ToggleButton) {
    atk_state_set_add_state(set, ATK_STATE_CHECKABLE);
    if (node->checked) atk_state_set_add_state(set, ATK_STATE_CHECKED);
  }
  if (node->role == AccessRole::Label) atk_state_set_add_state(set, ATK_STATE_SINGLE_LINE);
  return set;
}

// Only the application type is registered with this. GObject copies a parent's class structure
// into a derived class, so the widget types inherit these four functions.
void NodeClassInit(gpointer klass, gpointer) {
  auto* c = ATK_OBJECT_CLASS(klass);
  c->get_n_children = NChildren;
  c->ref_child = RefChild;
  c->get_index_in_parent = IndexInParent;
  c->ref_state_set = RefStateSet;
}

// -- AtkComponent: where a node is, in screen pixels

TRect OnScreen(const AccessibleNode& node, AtkCoordType type) {
  const Screen& s = served->shown;
  // Scales by halves / 2, rounding a half up: at 3 halves, 5 becomes (15 + 1) / 2 = 8, and at 2
  // halves it stays 5. Edges are scaled rather than widths, so two nodes that share an edge still
  // meet after rounding.
  const auto onScreen = [&s](int at) { return (at * s.halves + 1) / 2; };
  TRect r{onScreen(node.bounds.Left), onScreen(node.bounds.Top), onScreen(node.bounds.Right),
          onScreen(node.bounds.Bottom)};
  // The frame's parent is the screen; a child's, the frame.
  const bool fromScreen =
      type == ATK_XY_SCREEN || (type == ATK_XY_PARENT && &node == &s.tree.window);
  // Node bounds are relative to the window, so only answers in screen coordinates need the
  // window's origin added.
  return fromScreen ? r.Offset(s.origin.X, s.origin.Y) : r;
}

// Each output may be null, which ImageSize and ImagePosition rely on to ask for half of the
// answer.
void Extents(AtkComponent* component, gint* x, gint* y, gint* width, gint* height,
             AtkCoordType type) {
  const AccessibleNode* node = Described(component);
  const TRect r = node != nullptr ? OnScreen(*node, type) : TRect{};
  if (x != nullptr) *x = r.Left;
  if (y != nullptr) *y = r.Top;
  if (width != nullptr) *width = r.Width();
  if (height != nullptr) *height = r.Height();
}

AtkObject* AtPoint(AtkComponent* component, gint x, gint y, AtkCoordType type) {
  // Only the frame can have something at a point inside it; its children are leaves.
  if (served == nullptr || IndexOf(component) != kFrame) return nullptr;
  // The last one there is the one on top.
  for (size_t i = served->children.size(); i-- > 0;) {
    const AccessibleNode& node = served->shown.tree.children[i];
    // Nodes that are not showing are passed over, so that one beneath them can be found. The
    // returned reference is the caller's.
    if (node.showing && OnScreen(node, type).Contains({x, y})) {
      return ATK_OBJECT(g_object_ref(served->children[i]));
    }
  }
  return nullptr;
}

void ComponentInit(gpointer iface, gpointer) {
  auto* c = static_cast<AtkComponentIface*>(iface);
  c->get_extents = Extents;
  c->ref_accessible_at_point = AtPoint;
}

// -- AtkAction: a command's "click"

gint NActions(AtkAction*) {
  return 1;
}

const gchar* ActionName(AtkAction*, gint i) {
  return i == 0 ? "click" : nullptr;
}

const gchar* ActionDescription(AtkAction*, gint i) {
  return i == 0 ? "Runs the command, as a click on it does" : nullptr;
}

// TRUE means that the click was queued, not that it has run: the command belongs to the program's
// thread. The request carries the node's key rather than its index, since indices can shift before
// it is taken.
gboolean DoAction(AtkAction* action, gint i) {
  const AccessibleNode* node = Described(action);
  if (i != 0 || node == nullptr) return FALSE;
  Queue({node->key, AccessRequest::Kind::Click, 0});
  return TRUE;
}

void ActionInit(gpointer iface, gpointer) {
  auto* a = static_cast<AtkActionIface*>(iface);
  a->get_n_actions = NActions;
  a->get_name = ActionName;
  // The same function serves as the localized name, so the name stays untranslated.
  a->get_localized_name = ActionName;
  a->get_description = ActionDescription;
  a->do_action = DoAction;
}

// -- AtkValue: a spin button's position

void ValueAndText(AtkValue* value, gdouble* current, gchar** text) {
  const AccessibleNode* node = Described(value);
  const int v = node != nullptr ? node->value : 0;
  if (current != nullptr) *current = v;
  // The number says it all. (And atk-bridge 2.46 never frees this text.)
  if (text != nullptr) *text = nullptr;
}

// The range is newly allocated and passes to the caller. Its null last argument leaves the range
// without a text description.
AtkRange* Range(AtkValue* value) {
  const AccessibleNode* node = Described(value);
  if (node == nullptr) return nullptr;
  return atk_range_new(node->minimum, node->maximum, nullptr);
}

gdouble Increment(AtkValue* value) {
  const AccessibleNode* node = Described(value);
  return node != nullptr ? node->step : 1;
}

// Queues the wanted value as an integer; the shown value changes only once the program publishes
// it.
void SetValue(AtkValue* value, const gdouble wanted) {
  const AccessibleNode* node = Described(value);
  // NaN has to be refused here, because clamping would let it through to the conversion.
  if (node == nullptr || !std::isfinite(wanted)) return;
  // Keeps the rounded number within int, whose limit is about 2.1e9. So 72.5 is sent as 73 and
  // 1e12 as 1000000000. The node's own minimum and maximum are not applied here.
  const double clamped = std::clamp(wanted, -1e9, 1e9);
  Queue({node->key, AccessRequest::Kind::SetValue, static_cast<int>(std::lround(clamped))});
}

void ValueInit(gpointer iface, gpointer) {
  auto* v = static_cast<AtkValueIface*>(iface);
  v->get_value_and_text = ValueAndText;
  v->get_range = Range;
  v->get_increment = Increment;
  v->set_value = SetValue;
}

// -- AtkText: a label's text, which is its name

std::string TextOf(gpointer object) {
  const AccessibleNode* node = Described(object);
  return node != nullptr ? Utf8(node->name) : std::string();
}

// Offsets count characters, not bytes. In "Más", start 1 and end 2 select the two bytes of "á".
// The caller frees the returned string.
gchar* Text(AtkText* text, gint start, gint end) {
  const std::string all = TextOf(text);
  const auto count = static_cast<gint>(g_utf8_strlen(all.c_str(), -1));
  // A negative end means up to the end of the text. It is settled before start is clamped to it,
  // so the length below cannot be negative and a start past the end gives an empty string.
  if (end < 0 || end > count) end = count;
  start = std::clamp(start, 0, end);
  const gchar* from = g_utf8_offset_to_pointer(all.c_str(), start);
  const gchar* to = g_utf8_offset_to_pointer(all.c_str(), end);
  return g_strndup(from, static_cast<gsize>(to - from));
}

gint CharacterCount(AtkText* text) {
  return static_cast<gint>(g_utf8_strlen(TextOf(text).c_str(), -1));
}

gunichar CharacterAt(AtkText* text, gint offset) {
  const std::string all = TextOf(text);
  // An offset outside the text yields 0, which also keeps the pointer walk below inside the
  // string.
  if (offset < 0 || offset >= static_cast<gint>(g_utf8_strlen(all.c_str(), -1))) return 0;
  return g_utf8_get_char(g_utf8_offset_to_pointer(all.c_str(), offset));
}

// A label has no caret that moves, so the answer is constant.
gint CaretOffset(AtkText*) {
  return 0;
}

void TextInit(gpointer iface, gpointer) {
  auto* t = static_cast<AtkTextIface*>(iface);
  t->get_text = Text;
  t->get_character_count = CharacterCount;
  t->get_character_at_offset = CharacterAt;
  t->get_caret_offset = CaretOffset;
}

// -- AtkImage: the picture, described by its name

const gchar* ImageDescription(AtkImage* image) {
  // The string belongs to the object's name, so nothing is allocated and the caller must not free
  // it.
  return atk_object_get_name(ATK_OBJECT(image));
}

void ImageSize(AtkImage* image, gint* width, gint* height) {
  // The coordinate type is needed by the call but has no effect here: it moves a rectangle without
  // changing its size.
  Extents(ATK_COMPONENT(image), nullptr, nullptr, width, height, ATK_XY_SCREEN);
}

void ImagePosition(AtkImage* image, gint* x, gint* y, AtkCoordType type) {
  Extents(ATK_COMPONENT(image), x, y, nullptr, nullptr, type);
}

void ImageInit(gpointer iface, gpointer) {
  auto* i = static_cast<AtkImageIface*>(iface);
  i->get_image_description = ImageDescription;
  i->get_image_size = ImageSize;
  i->get_image_position = ImagePosition;
}

// -- the types

struct Types {
  GType application;  // the root: no place, no interfaces
  // Adds AtkComponent to the root type; the types below derive from it and so have a place on
  // screen.
  GType widget;
  GType frame;  // a widget that is a window
  // Serves push buttons and toggle buttons alike; they differ in ATK role and in the checkable
  // state.
  GType button;
  GType spinButton;
  GType label;
  GType image;
};

// Registers one type and attaches its interfaces. An interface may come without an init function,
// as AtkWindow does, and then keeps its defaults.
GType Register(GType parent, const char* name, GClassInitFunc classInit,
               std::initializer_list<std::pair<GType, GInterfaceInitFunc>> interfaces) {
  GTypeInfo info{};
  // The registered types add no fields to Node or NodeClass, so these two sizes fit them all, and
  // none is smaller than its parent's.
  info.class_size = sizeof(NodeClass);
  info.class_init = classInit;
  info.instance_size = sizeof(Node);
  const GType type = g_type_register_static(parent, name, &info, GTypeFlags(0));
  for (const auto& [iface, init] : interfaces) {
    const GInterfaceInfo interfaceInfo{init, nullptr, nullptr};
    g_type_add_interface_static(type, iface, &interfaceInfo);
  }
  return type;
}

// A GType name can be registered only once in a process, so the static keeps the result for any
// later bridge too. Parents come before the types derived from them.
const Types& TheTypes() {
  static const Types types = [] {
    Types t{};
    t.application = Register(ATK_TYPE_OBJECT, "ZpAccessible", NodeClassInit, {});
    t.widget = Register(t.application, "ZpAccessibleWidget", nullptr,
                        {{ATK_TYPE_COMPONENT, ComponentInit}});
    // AtkWindow has signals only.
    t.frame = Register(t.widget, "ZpAccessibleFrame", nullptr, {{ATK_TYPE_WINDOW, nullptr}});
    t.button = Register(t.widget, "ZpAccessibleButton", nullptr, {{ATK_TYPE_ACTION, ActionInit}});
    t.spinButton =
        Register(t.widget, "ZpAccessibleSpinButton", nullptr, {{ATK_TYPE_VALUE, ValueInit}});
    t.label = Register(t.widget, "ZpAccessibleLabel", nullptr, {{ATK_TYPE_TEXT, TextInit}});
    t.image = Register(t.widget, "ZpAccessibleImage", nullptr, {{ATK_TYPE_IMAGE, ImageInit}});
    return t;
  }();
  return types;
}

// ---- 3. the bridge's thread ------------------------------------------------

// -- ATK's utility class: the root, and signal hooks for atk-bridge's
// "Gtk:AtkType:signal" listeners.

AtkObject* Root() {
  return served != nullptr ? served->root : nullptr;
}

const gchar* ToolkitName() {
  return "zplatform";
}

const gchar* ToolkitVersion() {
  return "1";
}

// Connects a listener to the signal that a string names. "Gtk:AtkObject:state-change" splits into
// three parts, with the type second and the signal third; "window:activate" has two, and the type
// is AtkWindow. A string of another shape, an unregistered type or an unknown signal returns 0.
guint AddListener(GSignalEmissionHook listener, const gchar* eventType) {
  if (served == nullptr) return 0;
  gchar** parts = g_strsplit(eventType, ":", 3);
  guint id = 0;
  // "window:activate" and the like are AtkWindow's signals.
  const bool window = g_strv_length(parts) == 2 && g_strcmp0(parts[0], "window") == 0;
  if (g_strv_length(parts) == 3 || window) {
    const GType type = window ? ATK_TYPE_WINDOW : g_type_from_name(parts[1]);
    const gchar* name = window ? parts[1] : parts[2];
    if (type != 0) {
      // The signals exist once the type's class or interface does.
      if (G_TYPE_IS_INTERFACE(type)) {
        g_type_default_interface_ref(type);
      } else {
        g_type_class_ref(type);
      }
      const guint signal = g_signal_lookup(name, type);
      if (signal != 0) {
        // Detail 0 hooks the signal for all details, so one listener on children-changed hears
        // both add and remove.
        const gulong hook = g_signal_add_emission_hook(signal, 0, listener, nullptr, nullptr);
        id = served->nextListener++;
        // GLib needs the signal as well as the hook id to remove a hook, so both are kept under
        // the id handed out.
        served->listeners[id] = {signal, hook};
      }
    }
  }
  g_strfreev(parts);
  return id;
}

void RemoveListener(guint id) {
  if (served == nullptr) return;
  const auto it = served->listeners.find(id);
  // An id that was never given out, or was already removed, is ignored.
  if (it == served->listeners.end()) return;
  g_signal_remove_emission_hook(it->second.signal, it->second.hook);
  served->listeners.erase(it);
}

// Writes the functions into ATK's own utility class, so they hold for the whole process. This must
// happen before atk-bridge starts, because it asks for the root and adds its listeners through
// them.
void SetUpUtility() {
  auto* util = ATK_UTIL_CLASS(g_type_class_ref(ATK_TYPE_UTIL));
  util->get_root = Root;
  util->get_toolkit_name = ToolkitName;
  util->get_toolkit_version = ToolkitVersion;
  util->add_global_event_listener = AddListener;
  util->remove_global_event_listener = RemoveListener;
}

// -- building the objects

GType TypeFor(AccessRole role) {
  const Types& t = TheTypes();
  switch (role) {
    case AccessRole::Frame:
      return t.frame;
    case AccessRole::PushButton:
    case AccessRole::ToggleButton:
      return t.button;
    case AccessRole::SpinButton:
      return t.spinButton;
    case AccessRole::Label:
      return t.label;
    case AccessRole::Image:
      return t.image;
  }
  // Reached only by a value outside the enumerators above: such a node still has a place and
  // states, but no further interface.
  return t.widget;
}

AtkRole AtkRoleFor(AccessRole role) {
  switch (role) {
    case AccessRole::Frame:
      return ATK_ROLE_FRAME;
    case AccessRole::PushButton:
      return ATK_ROLE_PUSH_BUTTON;
    case AccessRole::ToggleButton:
      return ATK_ROLE_TOGGLE_BUTTON;
    case AccessRole::SpinButton:
      return ATK_ROLE_SPIN_BUTTON;
    case AccessRole::Label:
      return ATK_ROLE_LABEL;
    case AccessRole::Image:
      return ATK_ROLE_IMAGE;
  }
  return ATK_ROLE_UNKNOWN;
}

// Makes one object and returns it with a reference that the caller owns.
AtkObject* NewObject(GType type, int index, AtkRole role, const AnsiString& name,
                     AtkObject* parent) {
  auto* object = ATK_OBJECT(g_object_new(type, nullptr));
  // Set before anything else touches the object: GObject zeroes new instances, so until then it
  // would pass for child 0.
  reinterpret_cast<Node*>(object)->index = index;
  atk_object_initialize(object, nullptr);
  atk_object_set_role(object, role);
  atk_object_set_name(object, Utf8(name).c_str());
  if (parent != nullptr) atk_object_set_parent(object, parent);
  return object;
}

// Appends to the list, so the list must be empty, and the frame must exist to serve as parent.
void MakeChildren() {
  const std::vector<AccessibleNode>& nodes = served->shown.tree.children;
  for (size_t i = 0; i < nodes.size(); ++i) {
    served->children.push_back(NewObject(TypeFor(nodes[i].role), static_cast<int>(i),
                                         AtkRoleFor(nodes[i].role), nodes[i].name, served->frame));
  }
}

void DropChildren() {
  // Gives up only this side's reference; an object that a client still holds lives on, and answers
  // through Described.
  for (AtkObject* child : served->children) g_object_unref(child);
  served->children.clear();
}

// Works from the top down, since each object is given its parent when it is made.
void Build() {
  const AccessibleTree& tree = served->shown.tree;
  served->root = NewObject(TheTypes().application, kApplication, ATK_ROLE_APPLICATION,
                           tree.window.name, nullptr);
  served->frame =
      NewObject(TheTypes().frame, kFrame, ATK_ROLE_FRAME, tree.window.name, served->root);
  MakeChildren();
}

// -- following the descriptions: the events for what changed

std::vector<AnsiString> Keys(const AccessibleTree& tree) {
  std::vector<AnsiString> keys;
  for (const AccessibleNode& n : tree.children) keys.push_back(n.key);
  return keys;
}

void NotifyState(AtkObject* object, AtkStateType state, bool was, bool is) {
  if (was != is) atk_object_notify_state_change(object, state, is ? TRUE : FALSE);
}

// Announces what differs between two descriptions of one object. The new description must already
// be in served->shown, because listeners may query the object during an event and OnScreen reads
// the scale and origin from there.
void Follow(AtkObject* object, const AccessibleNode& was, const AccessibleNode& is,
            const Screen& before) {
  if (was.name != is.name) {
    atk_object_set_name(object, Utf8(is.name).c_str());  // name-changed
    // A label's text is its name, so a new name is also a text change, sent as the whole old text
    // removed and the whole new one inserted. Replacing "Start" removes 5 characters at position
    // 0.
    if (is.role == AccessRole::Label) {
      const std::string oldText = Utf8(was.name);
      const std::string newText = Utf8(is.name);
      g_signal_emit_by_name(object, "text-remove", 0,
                            static_cast<gint>(g_utf8_strlen(oldText.c_str(), -1)), oldText.c_str());
      g_signal_emit_by_name(object, "text-insert", 0,
                            static_cast<gint>(g_utf8_strlen(newText.c_str(), -1)), newText.c_str());
    }
  }
  NotifyState(object, ATK_STATE_VISIBLE, was.showing, is.showing);
  NotifyState(object, ATK_STATE_SHOWING, was.showing, is.showing);
  NotifyState(object, ATK_STATE_FOCUSABLE, was.focusable, is.focusable);
  // Mirrors RefStateSet: focus on the frame means an active window, which also has signals of its
  // own.
  if (object == served->frame) {
    NotifyState(object, ATK_STATE_ACTIVE, was.focused, is.focused);
    if (was.focused != is.focused)
      g_signal_emit_by_name(object, is.focused ? "activate" : "deactivate");
  } else {
    NotifyState(object, ATK_STATE_FOCUSED, was.focused, is.focused);
  }
  NotifyState(object, ATK_STATE_CHECKED, was.checked, is.checked);
  // The change goes out twice, as the value-changed signal and as a property notification, so
  // listeners to either one hear it.
  if (is.role == AccessRole::SpinButton && was.value != is.value) {
    gchar* text = g_strdup_printf("%d", is.value);
    g_signal_emit_by_name(object, "value-changed", static_cast<gdouble>(is.value), text);
    // Signal handlers run inside the emit call, so the text can be freed as soon as it returns.
    g_free(text);
    g_object_notify(G_OBJECT(object), "accessible-value");
  }
  const Screen& now = served->shown;
  // Moving the window or changing its scale moves a node on screen even when its own bounds stay
  // the same.
  if (was.bounds != is.bounds || before.origin != now.origin || before.halves != now.halves) {
    const TRect r = OnScreen(is, ATK_XY_SCREEN);
    AtkRectangle rect{r.Left, r.Top, r.Width(), r.Height()};
    g_signal_emit_by_name(object, "bounds-changed", &rect);
  }
}

// Takes over the latest published description and tells ATK's listeners what changed. It runs once
// for each Post, from the bridge's loop.
gboolean ShowLatest(gpointer) {
  if (served == nullptr) return G_SOURCE_REMOVE;
  Screen next;
  {
    Shared& shared = *served->shared;
    const std::lock_guard lock(shared.mutex);
    next = shared.latest;
    // Cleared under the same lock as the copy: a Publish after this point posts a new callback,
    // and one before it is already included in next.
    shared.updatePosted = false;
  }
  // Answers given while the events go out already come from the new one.
  const Screen before = std::exchange(served->shown, next);
  // If a child was added, removed or moved, all child objects are replaced rather than matched up
  // one by one.
  if (Keys(before.tree) != Keys(next.tree)) {
    // Goes from the last to the first, so each index is still right for a listener that drops
    // children as it hears of them: 2, 1, 0 for three.
    for (size_t i = served->children.size(); i-- > 0;) {
      g_signal_emit_by_name(served->frame, "children-changed::remove", static_cast<guint>(i),
                            served->children[i]);
    }
    DropChildren();
    MakeChildren();
    for (size_t i = 0; i < served->children.size(); ++i) {
      g_signal_emit_by_name(served->frame, "children-changed::add", static_cast<guint>(i),
                            served->children[i]);
    }
  } else {
    // Equal key lists have equal lengths, so one index fits the objects and both trees.
    for (size_t i = 0; i < served->children.size(); ++i) {
      Follow(served->children[i], before.tree.children[i], next.tree.children[i], before);
    }
  }
  // The application object also bears the window's name; the frame's own name is handled by
  // Follow.
  if (before.tree.window.name != next.tree.window.name) {
    atk_object_set_name(served->root, Utf8(next.tree.window.name).c_str());
  }
  Follow(served->frame, before.tree.window, next.tree.window, before);
  return G_SOURCE_REMOVE;
}

// Runs `callback` on the bridge's thread, from its loop.
void Post(GSourceFunc callback) {
  GSource* source = g_idle_source_new();
  g_source_set_callback(source, callback, nullptr, nullptr);
  g_source_attach(source, g_main_context_default());
  // The context took its own reference on attaching and drops it once the callback returns
  // G_SOURCE_REMOVE.
  g_source_unref(source);
}

// Posted to the loop instead of being called directly, because served may be read on the bridge's
// thread only.
gboolean QuitLoop(gpointer) {
  if (served != nullptr && served->loop != nullptr) g_main_loop_quit(served->loop);
  return G_SOURCE_REMOVE;
}

void Quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

// The flag is set under the mutex so that a destructor about to wait cannot miss the change.
void Ended(Shared& shared) {
  {
    const std::lock_guard lock(shared.mutex);
    shared.ended = true;
  }
  shared.endedChanged.notify_all();
}

// The whole life of the bridge's thread: build the objects, serve them until the loop quits, then
// take everything down. Each way out goes through Ended, which the destructor waits for.
void Serve(std::shared_ptr<Shared> shared, Screen first) {
  // atk-bridge's warnings (no bus, a bus gone) are not the user's business.
  if (ProgramVariable("ACCESS_LOG") == nullptr) g_log_set_default_handler(Quiet, nullptr);
  GMainContext* context = g_main_context_default();
  // Fails when another thread already runs the default context. The bridge then gives up, and
  // Running reports false.
  if (!g_main_context_acquire(context)) return Ended(*shared);
  Served state;
  state.shared = shared;
  state.shown = std::move(first);
  state.loop = g_main_loop_new(context, FALSE);
  // Must come before Build, which reads the description and stores its objects through this
  // pointer.
  served = &state;
  SetUpUtility();
  Build();
  // Zero means success. On failure the loop is never run and the objects are released straight
  // away.
  if (atk_bridge_adaptor_init(nullptr, nullptr) == 0) {
    g_main_loop_run(state.loop);
    atk_bridge_adaptor_cleanup();
  }
  DropChildren();
  g_object_unref(state.frame);
  g_object_unref(state.root);
  g_main_loop_unref(state.loop);
  // Cleared only after DropChildren, which uses it, and before state goes out of scope. From here
  // on, ATK's callbacks find null and give empty answers.
  served = nullptr;
  g_main_context_release(context);
  // Comes last, so that a destructor that sees the flag has almost nothing left to wait for in
  // join.
  Ended(*shared);
}

// Judges from the environment alone whether a bus is likely, without connecting. NO_AT_BRIDGE=1
// overrules the rest, while other values of it do not.
bool SessionBusAround() {
  const char* off = std::getenv("NO_AT_BRIDGE");
  if (off != nullptr && std::atoi(off) == 1) return false;
  if (std::getenv("AT_SPI_BUS_ADDRESS") != nullptr) return true;
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") != nullptr) return true;
  // libdbus's default session bus, without the variable.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  // With an error code, exists reports a failed lookup as false instead of throwing.
  std::error_code error;
  return runtime != nullptr &&
         std::filesystem::exists(std::filesystem::path(runtime) / "bus", error);
}

// How long the program's end waits for the bridge to say goodbye on the bus.
constexpr auto kGoodbye = std::chrono::milliseconds(300);

}  // namespace

// ---- 4. the program's side ---------------------------------------------------

AccessBridge::AccessBridge(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}

// Returns null when there is no bus to serve, so callers must be ready to go without a bridge.
std::unique_ptr<AccessBridge> AccessBridge::Start(Wake wake, const AccessibleTree& first,
                                                  TPoint origin, int halves) {
  if (!SessionBusAround()) return nullptr;
  auto shared = std::make_shared<Shared>();
  shared->wake = std::move(wake);
  shared->latest = {first, origin, halves};
  std::unique_ptr<AccessBridge> bridge(new AccessBridge(shared));
  // The arguments are copied before the new thread runs, so reading latest without the lock is
  // sound here. As the thread starts from the same description, publishing an equal one posts
  // nothing.
  bridge->thread_ = std::thread(Serve, shared, shared->latest);
  return bridge;
}

// Asks the loop to quit, then waits for at most kGoodbye. The predicate also covers a thread that
// ended long before.
AccessBridge::~AccessBridge() {
  Post(QuitLoop);
  std::unique_lock lock(shared_->mutex);
  const bool ended =
      shared_->endedChanged.wait_for(lock, kGoodbye, [this] { return shared_->ended; });
  lock.unlock();
  // A bridge stuck on an unanswered call is left to the process's end; what
  // it uses is its own.
  if (ended) {
    thread_.join();
  } else {
    // A std::thread destroyed while joinable would end the program. The detached thread keeps its
    // own reference to Shared, so it does not depend on this object.
    thread_.detach();
  }
}

// Stores the newest description and makes sure that the bridge's thread will look at it. Three
// different ones published before the loop gets round to them cost one ShowLatest, which shows the
// third.
void AccessBridge::Publish(const AccessibleTree& tree, TPoint origin, int halves) {
  const std::lock_guard lock(shared_->mutex);
  // Once the thread has ended, nothing of this bridge would run the posted callback.
  if (shared_->ended) return;
  if (shared_->latest.tree == tree && shared_->latest.origin == origin &&
      shared_->latest.halves == halves) {
    return;
  }
  shared_->latest = {tree, origin, halves};
  if (shared_->updatePosted) return;
  shared_->updatePosted = true;
  Post(ShowLatest);
}

// Hands over one request per call, oldest first, and never blocks waiting for one to arrive.
std::optional<AccessRequest> AccessBridge::TakeRequest() {
  const std::lock_guard lock(shared_->mutex);
  if (shared_->requests.empty()) return std::nullopt;
  AccessRequest request = std::move(shared_->requests.front());
  shared_->requests.pop_front();
  return request;
}

// True from Start on, even before the thread has connected, and false once Serve has finished for
// whatever reason.
bool AccessBridge::Running() const {
  const std::lock_guard lock(shared_->mutex);
  return !shared_->ended;
}
