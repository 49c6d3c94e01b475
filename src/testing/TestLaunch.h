#pragma once

struct AppContext;
class MainWindow;

// The test launch of the main window's AAS, APS and MAC_R buttons.
namespace TestLaunch {
void launch(AppContext& context, MainWindow& main, int scaleNumber);
} // namespace TestLaunch
