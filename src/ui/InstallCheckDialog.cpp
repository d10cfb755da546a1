// CInstallCheckDialog: its answers and translated controls.
#include "ui/InstallCheckDialog.h"

// Quitbtn is the first answer (Run returns 1, reinstall) and Cancelbtn is the second (2, open the
// installed program).
CInstallCheckDialog::CInstallCheckDialog() : CMessageDialog(L"Quitbtn", L"Cancelbtn")
{
    m_vecTextControls = {L"TipTitle", L"TipstextTitle", L"Tipstext", L"Quitbtn", L"Cancelbtn"};
}

void CInstallCheckDialog::ShowContent()
{
    SetMessageImage(kSighImage);
    RefreshTexts();
}
