// The toolkit's modifier bits as seen by a client that includes windows.h
// after the toolkit header (modifier_client.cpp).
#ifndef ORBIT_MODIFIER_CLIENT_H
#define ORBIT_MODIFIER_CLIENT_H

int clientShiftBit(void);
int clientControlBit(void);

#endif
