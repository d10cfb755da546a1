// CBaseImpiEx: translated dialog texts.
#include "ui/BaseImpiEx.h"

#include "ui/BaseImpi.h"

void CBaseImpiEx::RefreshTexts() { RefreshControlTexts(m_rPaintManager, m_vecTextControls); }
