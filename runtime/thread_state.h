// What each host thread is doing for the guest.
#pragma once

struct PPCContext;
struct HostThread;

struct PpcThreadState {
    PPCContext* ctx = nullptr;     // the context whose code this thread executes now
    HostThread* thread = nullptr;  // the guest thread this host thread carries
};

// constinit: read in place, without the dynamic-initialisation wrapper.
extern constinit thread_local PpcThreadState t_ppc;
