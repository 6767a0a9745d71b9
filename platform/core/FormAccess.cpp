// What a screen reader is told about a form, and what it may ask of it.
//
// The window is a frame; in it, in creation order and flattened (panels
// without a caption are only containers):
//   - a label with TabStop: a push button, or a toggle button with Toggle,
//     named by its caption;
//   - any other label, and a panel with a caption: a label with that text;
//   - an up-down control: a spin button named by its Hint;
//   - a picture with a Hint: an image named by it (pictures without one,
//     such as those made at run time, are left out).
// Controls without a name are left out: a node's key is its control's name.

#include <algorithm>

#include "platform/core/Form.h"
#include "platform/core/Image.h"
#include "platform/core/Label.h"
#include "platform/core/Panel.h"
#include "platform/core/UpDown.h"

namespace {

std::optional<AccessibleNode> NodeOf(const TControl& c) {
  AccessibleNode node;
  if (const auto* label = dynamic_cast<const TLabel*>(&c)) {
    const bool toggle = label->TabStop && label->Toggle;
    node.role = !label->TabStop ? AccessRole::Label
                : toggle        ? AccessRole::ToggleButton
                                : AccessRole::PushButton;
    node.name = label->Caption;
    node.checked = toggle && label->Font->Style.Get().Contains(fsStrikeOut);
  } else if (const auto* upDown = dynamic_cast<const TUpDown*>(&c)) {
    node.role = AccessRole::SpinButton;
    node.name = upDown->Hint;
    node.value = upDown->Position;
    node.minimum = upDown->Min;
    node.maximum = upDown->Max;
    node.step = upDown->Increment;
  } else if (dynamic_cast<const TPanel*>(&c) != nullptr && !c.Caption.Get().empty()) {
    node.role = AccessRole::Label;
    node.name = c.Caption;
  } else if (dynamic_cast<const TImage*>(&c) != nullptr && !c.Hint.Get().empty()) {
    node.role = AccessRole::Image;
    node.name = c.Hint;
  } else {
    return std::nullopt;
  }
  node.key = c.Name;
  node.bounds = c.FormRect();
  node.showing = c.Showing();
  node.focusable = c.CanFocus();
  return node;
}

void Collect(const TWinControl& parent, const TControl* focused, std::vector<AccessibleNode>& out) {
  for (const TControl* c : parent.Controls()) {
    if (!c->Name.empty()) {
      if (std::optional<AccessibleNode> node = NodeOf(*c)) {
        node->focused = c == focused;
        out.push_back(std::move(*node));
      }
    }
    if (const auto* w = dynamic_cast<const TWinControl*>(c)) Collect(*w, focused, out);
  }
}

}  // namespace

AccessibleTree TForm::AccessibleDescription() const {
  AccessibleTree tree;
  tree.window.key = Name;
  tree.window.role = AccessRole::Frame;
  tree.window.name = Caption;
  tree.window.bounds = {0, 0, Width, Height};
  tree.window.showing = Shown() && Visible;
  Collect(*this, focused_, tree.children);
  return tree;
}

void TForm::CarryOut(const AccessRequest& request) {
  auto* control = dynamic_cast<TControl*>(FindComponent(request.key));
  if (control == nullptr || control->ParentForm() != this || !control->Showing()) return;
  if (request.kind == AccessRequest::Kind::SetValue) {
    if (auto* upDown = dynamic_cast<TUpDown*>(control)) {
      upDown->StepTo(static_cast<SmallInt>(std::clamp(request.value, -32768, 32767)));
    }
    return;
  }
  // Only a command is clicked: what the mouse could not click stays still.
  if (dynamic_cast<TLabel*>(control) != nullptr && control->CanFocus()) control->Click();
}
