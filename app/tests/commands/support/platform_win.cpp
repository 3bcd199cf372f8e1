/*
 * Windows build only: on_windows always answers true here.
 */
#include "platform.h"

bool app::testing::on_windows() { return true; }
