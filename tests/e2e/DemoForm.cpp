// A small window on the SDL back end for the end-to-end tests of the back
// end itself: a green "Go" label that turns the blue panel red and beeps,
// and a "Fail" label whose handler throws, so that a message box appears.

#include "assets/Assets.h"
#include "platform/Platform.h"
#include "platform/backends/sdl/SdlBackend.h"
#include "src/Zarvento.h"

namespace {

class TDemoForm : public TForm {
 public:
  TPanel* Panel = nullptr;
  TLabel* Go = nullptr;
  TLabel* Fail = nullptr;

  void GoClick(TObject*) {
    Panel->Color = clRed;
    Beep();
  }
  void FailClick(TObject*) { throw Exception("the demo failed on purpose"); }
};

TDemoForm* DemoForm = nullptr;

// Found by Application->CreateForm beside the form's class.
void LoadStoredLayout(TDemoForm& form) {
  static const TFormLayout<TDemoForm> layout{
      .Form = {.Left = 50,
               .Top = 60,
               .ClientWidth = 200,
               .ClientHeight = 120,
               .BorderStyle = bsToolWindow,
               .Caption = "Zarvento demo",
               .Color = clWhite,
               .Icon = assets::IconIco()},
      .Components = {
          PanelRow<TDemoForm>{"Panel",
                              &TDemoForm::Panel,
                              "",
                              {100, 0, 100, 120},
                              {.Caption = "", .BevelOuter = bvNone, .Color = clBlue}},
          LabelRow<TDemoForm>{
              "Go",
              &TDemoForm::Go,
              "",
              {10, 10, 60, 30},
              {.AutoSize = false, .Cursor = crHandPoint, .Caption = "Go", .Color = clGreen},
              &TDemoForm::GoClick},
          LabelRow<TDemoForm>{"Fail",
                              &TDemoForm::Fail,
                              "",
                              {10, 70, 60, 30},
                              {.AutoSize = false, .Caption = "Fail", .Color = clMaroon},
                              &TDemoForm::FailClick},
      }};
  layout.LoadInto(form);
}

}  // namespace

int main() {
  ProtectStandardStreams();
  DescribeProgram(kZarvento);
  // Lives until main returns, and closes the window and the sound then.
  ProgramApplication program;
  Application->Initialize(std::make_unique<SdlBackend>());
  Application->CreateForm(DemoForm);
  Application->Run();
  return 0;
}
