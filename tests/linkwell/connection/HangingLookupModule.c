/* Preloaded into a child test process: a name lookup of a host under
 * "hanging.invalid" stands for a name server that does not answer. It leaves
 * a mark file (path in LINKWELL_LOOKUP_MARK) so that the test knows the lookup
 * is under way, then blocks for two minutes. Every other name is resolved as
 * usual. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

typedef int (*lookup_fn)(const char*, const char*, const struct addrinfo*, struct addrinfo**);

int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** result)
{
    if (node != NULL && strstr(node, "hanging.invalid") != NULL)
    {
        const char* mark = getenv("LINKWELL_LOOKUP_MARK");
        if (mark != NULL)
        {
            int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd >= 0)
                close(fd);
        }
        unsigned left = 120;
        while (left > 0)
            left = sleep(left);
        return EAI_AGAIN;
    }
    lookup_fn real = (lookup_fn)dlsym(RTLD_NEXT, "getaddrinfo");
    return real != NULL ? real(node, service, hints, result) : EAI_FAIL;
}
