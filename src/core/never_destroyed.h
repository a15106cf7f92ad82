// A global whose destructor never runs.
// SPDX-License-Identifier: MIT
#pragma once

// Threads may still be in a step (holding a record's lock) while the process ends: a value kept here
// stays whole for them, because the union's destructor leaves it alone.
template <typename T>
union DemoNeverDestroyed {
    T value;
    DemoNeverDestroyed() : value() {}
    ~DemoNeverDestroyed() {}
};
