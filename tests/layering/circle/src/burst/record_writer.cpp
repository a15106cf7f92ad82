// A writer that reaches back into the receiver: the two include each other.
#include "burst/record_writer.h"
#include "burst/receiver.h"
