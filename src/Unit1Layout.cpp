// The stored layout of TForm1: the window, then its components in creation
// order. A parent of "" is the window itself. Properties not given keep the
// component library's defaults; a control with no font of its own uses its
// parent's.

#include "assets/Assets.h"
#include "src/Unit1.h"

namespace {

using Form = TForm1;

// START and STOP share this font and differ only in the colour passed in, so a change of face,
// size or style here alters both. Their boxes in the table are written out by hand, 54 by 19 and
// 44 by 19, and have to be looked at again when the size changes.
const FontSpec Arial16BoldUnderlined(TColor color) {
  return {"Arial", -16, {fsBold, fsUnderline}, color};
}

// Laid out by hand as rows of a table, one component a row: clang-format
// would spread each row over a line a property.
// clang-format off
const TFormLayout<Form>& Form1Layout() {
  // Boxes are left, top, width, height within the parent, and neighbours are meant to meet: Panel2
  // ends at 18 + 57 = 75, where Panel3 starts, which ends at 75 + 24 = 99, where UpDown1 starts.
  // Each parent's row stands above its children's. The starting tempo is written three times, as
  // Position 100, Panel2's "100" and Timer1's 60000 / 100 = 600 ms; change them together. Label9's
  // font must start with no style, because Timer1Timer beeps only while the style is empty: making
  // it bold would silence the beat.
  static const TFormLayout<Form> layout{
      .Form = {.Left = 241,
               .Top = 234,
               .ClientWidth = 155,
               .ClientHeight = 340,
               .BorderStyle = bsToolWindow,
               .Caption = "Zarvento",
               .Color = clWhite,
               .Font = {"MS Sans Serif", -11, {}, clWindowText},
               .Icon = assets::IconIco(),
               .ActiveControl = "UpDown1",
               .OnCreate = &Form::FormCreate,
               .OnKeyDown = &Form::FormKeyDown},
      .Components = {
          ImageRow<Form>{"Img", &Form::Img, "", {0, 0, 155, 280},
                         {.Align = alClient, .AutoSize = true,
                          .Picture = assets::MetronomeBmp(), .Hint = "Metronome"}},
          PanelRow<Form>{"Panel1", &Form::Panel1, "", {0, 280, 155, 60},
                         {.Align = alBottom, .Caption = "", .BevelOuter = bvNone,
                          .Color = clWhite, .TabOrder = 0}},
          LabelRow<Form>{"Label3", &Form::Label3, "Panel1", {111, 0, 44, 52},
                         {.Align = alRight, .AutoSize = false, .Caption = "Minutes",
                          .Layout = tlCenter, .Visible = false}},
          LabelRow<Form>{"Label1", &Form::Label1, "Panel1", {12, 5, 54, 19},
                         {.Cursor = crHandPoint, .Caption = "START",
                          .Font = Arial16BoldUnderlined(clGreen), .TabStop = true},
                         &Form::Label1Click},
          LabelRow<Form>{"Label4", &Form::Label4, "Panel1", {16, 28, 44, 19},
                         {.Cursor = crHandPoint, .Caption = "STOP",
                          .Font = Arial16BoldUnderlined(clMaroon), .TabStop = true},
                         &Form::Label4Click},
          LabelRow<Form>{"Label5", &Form::Label5, "Panel1", {0, 52, 155, 8},
                         {.Align = alBottom, .Caption = "Zarvento - keep the beat",
                          .Alignment = taCenter, .Color = clMedGray,
                          .Font = FontSpec{"Lucida Console", -8, {fsBold}, clSilver},
                          .Transparent = true}},
          LabelRow<Form>{"Label7", &Form::Label7, "Panel1", {73, 0, 38, 52},
                         {.Align = alRight, .AutoSize = true, .Caption = "10",
                          .Font = FontSpec{"Impact", -40, {fsBold}, clBlue},
                          .Layout = tlCenter, .Visible = false}},
          LabelRow<Form>{"Label2", &Form::Label2, "Panel1", {111, 30, 12, 17},
                         {.AutoSize = true, .Caption = "10",
                          .Font = FontSpec{"Impact", -13, {}, clBlue}, .Transparent = true,
                          .Layout = tlCenter, .Visible = false}},
          LabelRow<Form>{"Label8", &Form::Label8, "Panel1", {125, 32, 28, 13},
                         {.Caption = "sec(s)", .Visible = false}},
          UpDownRow<Form>{"UpDown1", &Form::UpDown1, "", {99, 225, 16, 16},
                          {.Min = 0, .Max = 999, .Position = 100, .Wrap = false,
                           .AlignButton = udLeft, .Increment = 1,
                           .ArrowKeys = true, .TabOrder = 1, .Hint = "Tempo"},
                          &Form::UpDown1Click},
          PanelRow<Form>{"Panel2", &Form::Panel2, "", {18, 225, 57, 16},
                         {.Caption = "100", .Alignment = taRightJustify, .BevelOuter = bvSpace,
                          .Font = FontSpec{"MS Sans Serif", -11, {fsBold}, clWindowText},
                          .TabOrder = 2}},
          LabelRow<Form>{"Label9", &Form::Label9, "Panel2", {1, 1, 27, 14},
                         {.Align = alLeft, .Cursor = crHandPoint, .Caption = " [Bip] ",
                          .Font = FontSpec{"MS Sans Serif", -11, {}, clMaroon},
                          .Transparent = true, .Layout = tlCenter, .TabStop = true,
                          .Toggle = true},
                         &Form::Label9Click},
          PanelRow<Form>{"Panel3", &Form::Panel3, "", {75, 225, 24, 16},
                         {.Caption = "", .Alignment = taLeftJustify, .BevelOuter = bvSpace,
                          .Font = FontSpec{"MS Sans Serif", -11, {fsBold}, clWindowText},
                          .TabOrder = 3}},
          LabelRow<Form>{"Label6", &Form::Label6, "Panel3", {1, 1, 22, 14},
                         {.Align = alClient, .Caption = "/mn",
                          .Font = FontSpec{"Arial", -12, {}, clBlack}, .Transparent = true,
                          .Layout = tlCenter}},
          TimerRow<Form>{"Timer1", &Form::Timer1, "", {}, {.Enabled = false, .Interval = 600},
                         &Form::Timer1Timer},
          TimerRow<Form>{"Timer2", &Form::Timer2, "", {}, {.Enabled = false, .Interval = 59000},
                         &Form::Timer2Timer},
          TimerRow<Form>{"Timer3", &Form::Timer3, "", {}, {.Enabled = false, .Interval = 1000},
                         &Form::Timer3Timer},
      }};
  // The table is built on the first call and then kept until the program ends, so the reference
  // stays valid and later calls cost nothing. It holds pointers to members rather than to objects,
  // so it is not tied to one particular window.
  return layout;
}
// clang-format on

}  // namespace

// Stays outside the unnamed namespace, beside TForm1, since Unit1.h declares it for other files
// and Application->CreateForm finds it by the form's class. The captions loaded here are not all
// what the user sees: FormCreate, named in the table as OnCreate, replaces the "10" of Label7 and
// Label2 with "0" and "Minutes" with "Minute". It uses those labels through the form's fields,
// which are null until the layout fills them. The three timers load disabled and wait for
// Label1Click.
void LoadStoredLayout(TForm1& form) {
  Form1Layout().LoadInto(form);
}
