// Preloaded into a host (LD_PRELOAD) to count the heap allocations a plug-in's audio callback
// makes in that host's real process path. An allocation counts when the calling stack passes
// through one function of one library (the plug-in's process callback); the same test on the
// callback lock tells how many times the callback ran. Allocations are found by unwinding the
// stack, so the host runs slower than usual: fine for a measurement, not for a session.
//
// Environment:
//   PROCESS_ALLOC_LIBRARY   file name of the plug-in library, for example Quendrix.so
//   PROCESS_ALLOC_FUNCTION  offset and size of the callback in that library, hex, "offset:size"
//   PROCESS_ALLOC_REPORT    file the report is appended to, one line per event:
//                           "loaded", "call N" every 100th call, "alloc <thread> <bytes> <pc>...",
//                           and "total calls=N allocs=M" at exit
// The pcs of an allocation are offsets into the plug-in library ("+0x1234"), the nearest exported
// symbol in other libraries, or else absolute addresses ("0x7f...").
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <unwind.h>

extern void* __libc_malloc (size_t);
extern void* __libc_calloc (size_t, size_t);
extern void* __libc_realloc (void*, size_t);
extern void* __libc_memalign (size_t, size_t);

enum
{
    kMaxFrames = 24,
    kReportedAllocations = 200 // allocations written out with their stack; later ones only counted
};

static const char* libraryName;
static uintptr_t functionOffset, functionSize;
static int reportFd = -1;

static _Atomic uintptr_t libraryBase; // 0 until the plug-in library is loaded
static uintptr_t libraryEnd;
static _Atomic long calls, allocations;
static __thread int busy; // this thread is inside the counter itself

static void report (const char* format, ...)
{
    if (reportFd < 0)
        return;
    char line[2048];
    va_list args;
    va_start (args, format);
    const int n = vsnprintf (line, sizeof line, format, args);
    va_end (args);
    if (n > 0)
        (void)!write (reportFd, line, (size_t)n < sizeof line ? (size_t)n : sizeof line - 1);
}

//==============================================================================
struct Walk
{
    uintptr_t start, end;
    int inside;
    int count;
    uintptr_t pcs[kMaxFrames];
};

static _Unwind_Reason_Code visitFrame (struct _Unwind_Context* context, void* arg)
{
    struct Walk* walk = arg;
    const uintptr_t pc = (uintptr_t)_Unwind_GetIP (context);
    if (walk->count < kMaxFrames)
        walk->pcs[walk->count++] = pc;
    if (pc > walk->start && pc <= walk->end) // a return address lies just past its call
        walk->inside = 1;
    return walk->count < kMaxFrames ? _URC_NO_REASON : _URC_END_OF_STACK;
}

/** True when the calling stack passes through the callback; fills walk with its pcs. */
static int insideCallback (struct Walk* walk)
{
    const uintptr_t base = atomic_load (&libraryBase);
    if (base == 0)
        return 0;
    walk->start = base + functionOffset;
    walk->end = walk->start + functionSize;
    walk->inside = 0;
    walk->count = 0;
    _Unwind_Backtrace (visitFrame, walk);
    return walk->inside;
}

static void noteAllocation (size_t bytes)
{
    if (busy || atomic_load (&libraryBase) == 0)
        return;
    busy = 1;
    struct Walk walk;
    if (insideCallback (&walk))
    {
        const long n = atomic_fetch_add (&allocations, 1) + 1;
        if (n <= kReportedAllocations)
        {
            char name[16] = "?";
            prctl (PR_GET_NAME, name);
            char pcs[kMaxFrames * 64] = "";
            size_t used = 0;
            const uintptr_t base = atomic_load (&libraryBase);
            for (int i = 0; i < walk.count && used + 64 < sizeof pcs; ++i)
            {
                const uintptr_t pc = walk.pcs[i];
                Dl_info where;
                if (pc >= base && pc < libraryEnd)
                    used += (size_t)snprintf (pcs + used, sizeof pcs - used, " +0x%lx", (unsigned long)(pc - base));
                else if (dladdr ((void*)pc, &where) != 0 && where.dli_sname != NULL)
                    used += (size_t)snprintf (pcs + used, sizeof pcs - used, " %s", where.dli_sname);
                else
                    used += (size_t)snprintf (pcs + used, sizeof pcs - used, " 0x%lx", (unsigned long)pc);
            }
            report ("alloc %s %zu%s\n", name, bytes, pcs);
        }
    }
    busy = 0;
}

//==============================================================================
static int findLibrary (struct dl_phdr_info* info, size_t size, void* data)
{
    (void)size;
    (void)data;
    const char* slash = strrchr (info->dlpi_name, '/');
    const char* file = slash != NULL ? slash + 1 : info->dlpi_name;
    if (strcmp (file, libraryName) != 0)
        return 0;
    uintptr_t end = 0;
    for (int i = 0; i < info->dlpi_phnum; ++i)
        if (info->dlpi_phdr[i].p_type == PT_LOAD)
        {
            const uintptr_t segmentEnd = info->dlpi_addr + info->dlpi_phdr[i].p_vaddr + info->dlpi_phdr[i].p_memsz;
            if (segmentEnd > end)
                end = segmentEnd;
        }
    libraryEnd = end;
    atomic_store (&libraryBase, (uintptr_t)info->dlpi_addr);
    return 1;
}

void* dlopen (const char* file, int mode)
{
    static void* (*realDlopen) (const char*, int);
    if (realDlopen == NULL)
        realDlopen = (void* (*)(const char*, int))dlsym (RTLD_NEXT, "dlopen");
    void* handle = realDlopen (file, mode);
    if (handle != NULL && libraryName != NULL && atomic_load (&libraryBase) == 0)
    {
        dl_iterate_phdr (findLibrary, NULL);
        if (atomic_load (&libraryBase) != 0)
            report ("loaded %s at 0x%lx\n", libraryName, (unsigned long)atomic_load (&libraryBase));
    }
    return handle;
}

//==============================================================================
// The callback lock is taken once per process call; a lock whose caller is the plug-in library
// and whose stack passes through the callback counts one call.
int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    static int (*realLock) (pthread_mutex_t*);
    if (realLock == NULL)
        realLock = (int (*) (pthread_mutex_t*))dlsym (RTLD_NEXT, "pthread_mutex_lock");
    const uintptr_t caller = (uintptr_t)__builtin_return_address (0);
    const uintptr_t base = atomic_load (&libraryBase);
    if (!busy && base != 0 && caller >= base && caller < libraryEnd)
    {
        busy = 1;
        struct Walk walk;
        if (insideCallback (&walk))
        {
            const long n = atomic_fetch_add (&calls, 1) + 1;
            if (n % 100 == 0)
                report ("call %ld\n", n);
        }
        busy = 0;
    }
    return realLock (mutex);
}

void* malloc (size_t n)
{
    noteAllocation (n);
    return __libc_malloc (n);
}

void* calloc (size_t count, size_t n)
{
    noteAllocation (count * n);
    return __libc_calloc (count, n);
}

void* realloc (void* p, size_t n)
{
    noteAllocation (n);
    return __libc_realloc (p, n);
}

void* memalign (size_t alignment, size_t n)
{
    noteAllocation (n);
    return __libc_memalign (alignment, n);
}

void* aligned_alloc (size_t alignment, size_t n)
{
    noteAllocation (n);
    return __libc_memalign (alignment, n);
}

int posix_memalign (void** out, size_t alignment, size_t n)
{
    noteAllocation (n);
    void* p = __libc_memalign (alignment, n);
    if (p == NULL)
        return 12; // ENOMEM
    *out = p;
    return 0;
}

//==============================================================================
__attribute__ ((constructor)) static void start (void)
{
    libraryName = getenv ("PROCESS_ALLOC_LIBRARY");
    const char* function = getenv ("PROCESS_ALLOC_FUNCTION");
    const char* path = getenv ("PROCESS_ALLOC_REPORT");
    if (libraryName == NULL || function == NULL || path == NULL)
    {
        libraryName = NULL;
        return;
    }
    functionOffset = strtoul (function, NULL, 16);
    const char* colon = strchr (function, ':');
    functionSize = colon != NULL ? strtoul (colon + 1, NULL, 16) : 0;
    reportFd = open (path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

__attribute__ ((destructor)) static void finish (void)
{
    if (atomic_load (&libraryBase) != 0)
        report ("total calls=%ld allocs=%ld\n", atomic_load (&calls), atomic_load (&allocations));
}
