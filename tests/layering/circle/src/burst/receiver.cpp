// The receiver hands its buffers to the writer.
#include "receiver.h"
#include "burst/record_writer.h"
