// A receiver whose header is all the writer needs.
#pragma once
void DemoReceive(void);
