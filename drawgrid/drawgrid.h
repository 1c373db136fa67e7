// drawgrid: a map as a PNG picture, or served as a live map to the browser.
#pragma once

int RunDrawgrid(int argc, char** argv);
