// CQuitDialog: its answers and translated controls.
#include "ui/QuitDialog.h"

CQuitDialog::CQuitDialog() : CMessageDialog(L"Quitbtn", L"Cancelbtn")
{
    m_vecTextControls = {L"TipTitle", L"TipstextTitle", L"Tipstext", L"Quitbtn", L"Cancelbtn"};
}
