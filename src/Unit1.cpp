#include "src/Unit1.h"

TForm1* Form1 = nullptr;
bool PendulumRight = false;
TImage* PendulumImage = nullptr;

// One beat: a fresh copy of the picture with the arm on the other side.
void TForm1::Timer1Timer(TObject* /*Sender*/) {
  if (PendulumImage != nullptr) PendulumImage->Free();
  PendulumImage = NewComponent<TImage>(this);
  PendulumImage->Picture = Img->Picture;
  PendulumImage->Parent = this;
  PendulumImage->Align = alClient;
  PendulumImage->Canvas->Pen->Width = 5;
  PendulumImage->Canvas->Pen->Color = TColor(0x007ECFF2);  // light gold
  if (Label9->Font->Style == TFontStyles{}) Beep();
  if (PendulumRight) {
    PendulumImage->Canvas->Polyline({{120, 40}, {65, 180}});
    PendulumRight = false;
  } else {
    PendulumImage->Canvas->Polyline({{20, 40}, {65, 180}});
    PendulumRight = true;
  }
}

void TForm1::FormCreate(TObject* /*Sender*/) {
  PendulumRight = true;
  Label7->Caption = "0";
  Label3->Caption = "Minute";
  Label2->Caption = "0";
}

// One minute of the clock (a 59-second period).
void TForm1::Timer2Timer(TObject* /*Sender*/) {
  Label7->Caption = IntToStr(StrToInt(Label7->Caption) + 1);
  Label3->Visible = true;
  Label7->Visible = true;
  Label2->Caption = "0";
  Label3->Caption = Label7->Caption == "1" ? "Minute" : "Minutes";
}

// START
void TForm1::Label1Click(TObject* /*Sender*/) {
  Timer1->Enabled = true;
  Timer2->Enabled = true;
  Timer3->Enabled = true;
  Label2->Visible = true;
  Label8->Visible = true;
}

// STOP
void TForm1::Label4Click(TObject* /*Sender*/) {
  Label7->Caption = "0";
  Label2->Caption = "0";
  Label3->Caption = "Minute";
  Label3->Visible = false;
  Timer1->Enabled = false;
  Timer2->Enabled = false;
  Timer3->Enabled = false;
  Label2->Visible = false;
  Label8->Visible = false;
}

// The tempo, in beats per minute, sets the beat period. At tempo 0 the beat
// pauses: a timer with interval 0 does not tick.
void TForm1::UpDown1Click(TObject* /*Sender*/, TUDBtnType /*Button*/) {
  const int Tempo = UpDown1->Position;
  Panel2->Caption = IntToStr(Tempo);
  const int Period = Tempo == 0 ? 0 : StrToInt(IntToStr(Trunc(60000.0 / Tempo)));
  Timer1->Interval = Period;
  Application->ProcessMessages();
}

// One second of the clock.
void TForm1::Timer3Timer(TObject* /*Sender*/) {
  Label2->Caption = IntToStr(StrToInt(Label2->Caption) + 1);
}

// The beep switch: struck through means silent.
void TForm1::Label9Click(TObject* /*Sender*/) {
  if (Label9->Font->Style == TFontStyles{fsStrikeOut}) {
    Label9->Font->Style = {};
  } else {
    Label9->Font->Style = {fsStrikeOut};
  }
}

// A key that no command took: Space starts the beat, or stops it while it
// runs.
void TForm1::FormKeyDown(TObject* Sender, Key Pressed) {
  if (Pressed != Key::Space) return;
  if (Timer1->Enabled) {
    Label4Click(Sender);
  } else {
    Label1Click(Sender);
  }
}
