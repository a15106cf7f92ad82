// The writer's header.
#pragma once
void DemoWrite(void);
