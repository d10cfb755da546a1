// CCloseDialog: its answers and translated controls.
#include "ui/CloseDialog.h"

CCloseDialog::CCloseDialog() : CMessageDialog(L"Quitbtn", L"Cancelbtn")
{
    m_vecTextControls = {L"TipTitle", L"TipstextTitle", L"Tipstext", L"Quitbtn", L"Cancelbtn"};
}
