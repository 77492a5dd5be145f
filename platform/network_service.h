// The phone's network service on a desktop: one "cmwap" profile whose link comes up at once.
#pragma once

#include <cstdint>

constexpr int kNapiProfileNameSize = 64;
constexpr int kNapiMessageSize = 112;
enum : int16_t { kNapiLinkUp = 16, kNapiLinkDown = 17 };

struct NapiProfile {
    char name[kNapiProfileNameSize] = {};
    char accessPoint[kNapiProfileNameSize] = {};
};

// Fills up to room names; the number of profiles there are goes to count.
int NAPI_ListAllProfile(char (*names)[kNapiProfileNameSize], int room, int* count);
int NAPI_ReadProfile(const char* name, NapiProfile* profile);
// The descriptor on which link-state messages arrive, negative on failure.
int NAPI_Init(int mode);
// 1 to 15: the link request was made, and its link-up message is waiting on the descriptor.
int NAPI_OpenLink(const char* profileNameUtf8);
// 0 when the socket is bound to the link (a desktop has only one route, so it always is).
int NAPI_BindSocket2Link(int socket, int linkId);
int NAPI_CloseLink(int linkId);
void NAPI_Fini();
