// CRestartDialog: its answers and translated controls.
#include "ui/RestartDialog.h"

CRestartDialog::CRestartDialog() : CMessageDialog(L"Restartbtn", L"Cancelbtn")
{
    m_vecTextControls = {L"TipTitle", L"TipstextTitle", L"Tipstext", L"Restartbtn", L"Cancelbtn"};
}
