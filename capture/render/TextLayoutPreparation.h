#pragma once
// Text boxes print and export at the metrics of their screen layout: output that scales text to
// those metrics (printers, vector PDF) needs them even on pages no view has shown yet. They are
// taken by drawing the page's text boxes once into a scratch screen picture, never into a view,
// so a view keeps showing its own page.

class CPage;

void PrepareTextLayouts(CPage& page);
