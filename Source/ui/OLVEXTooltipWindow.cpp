#include "ui/OLVEXTooltipWindow.h"

OLVEXTooltipWindow::~OLVEXTooltipWindow() = default;
