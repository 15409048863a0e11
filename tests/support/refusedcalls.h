#pragma once

// System calls that the kernel answers with an error instead of running them, as some file
// systems and kernels refuse them: a seccomp filter, for a child process (it cannot be undone).

#include <cerrno>
#include <cstddef>
#include <initializer_list>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <vector>

struct RefusedCall {
    long call;            // __NR_…
    int err;              // what it fails with
    unsigned request = 0; // for ioctl: the one request refused, the others run
};

// From now on this process refuses calls; false where the filter could not be set.
inline bool refuseCalls(std::initializer_list<RefusedCall> calls) {
    constexpr unsigned nr = offsetof(struct seccomp_data, nr);
    constexpr unsigned arch = offsetof(struct seccomp_data, arch);
    // The low half of the second argument, on a little-endian machine.
    constexpr unsigned request = offsetof(struct seccomp_data, args) + sizeof(__u64);
    std::vector<sock_filter> filter = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, arch),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    for (const RefusedCall &c : calls) {
        const sock_filter refuse = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | unsigned(c.err));
        filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, nr));
        if (c.request == 0) {
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(c.call), 0, 1));
            filter.push_back(refuse);
        } else {
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(c.call), 0, 3));
            filter.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, request));
            filter.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, c.request, 0, 1));
            filter.push_back(refuse);
        }
    }
    filter.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    const sock_fprog program = {static_cast<unsigned short>(filter.size()), filter.data()};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}
