// CWarnDialog: its answers and translated controls.
#include "ui/WarnDialog.h"

CWarnDialog::CWarnDialog() : CMessageDialog(L"Yesbtn", L"Nobtn")
{
    m_vecTextControls = {L"TipTitle", L"TipstextTitle", L"Tipstext", L"Yesbtn", L"Nobtn"};
}
