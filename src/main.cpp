// Process entry point of the Burst device exerciser.
#include "core/driver.h"

int main(int argc, char** argv) { return DemoMain(argc, argv); }
