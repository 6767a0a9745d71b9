#pragma once
// Unit1: Zarvento's window, TForm1, with its controls and event handlers.

#include "platform/Platform.h"

class TForm1 : public TForm {
 public:
  TPanel* Panel1 = nullptr;
  TImage* Img = nullptr;
  TTimer* Timer1 = nullptr;
  TTimer* Timer2 = nullptr;
  TLabel* Label7 = nullptr;
  TLabel* Label3 = nullptr;
  TLabel* Label1 = nullptr;
  TLabel* Label4 = nullptr;
  TUpDown* UpDown1 = nullptr;
  TPanel* Panel2 = nullptr;
  TPanel* Panel3 = nullptr;
  TLabel* Label6 = nullptr;
  TLabel* Label5 = nullptr;
  TLabel* Label2 = nullptr;
  TLabel* Label8 = nullptr;
  TTimer* Timer3 = nullptr;
  TLabel* Label9 = nullptr;

  void Timer1Timer(TObject* Sender);
  void FormCreate(TObject* Sender);
  void Timer2Timer(TObject* Sender);
  void Label1Click(TObject* Sender);
  void Label4Click(TObject* Sender);
  void UpDown1Click(TObject* Sender, TUDBtnType Button);
  void Timer3Timer(TObject* Sender);
  void Label9Click(TObject* Sender);
  void FormKeyDown(TObject* Sender, Key Pressed);
};

// The window's controls with their design-time properties (Unit1Layout.cpp).
void LoadStoredLayout(TForm1& form);

extern TForm1* Form1;
// Which side the next beat draws the arm on.
extern bool PendulumRight;
// The picture that shows the current arm; empty until the first beat.
extern TImage* PendulumImage;
