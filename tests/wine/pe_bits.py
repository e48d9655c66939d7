#!/usr/bin/python3
"""Whether this machine can run 32-bit code at all.

Wine runs a 32-bit program in its WoW64 mode, in a 64-bit process whose
32-bit code runs in the CPU's compatibility mode. Some virtual machines'
kernels offer no compatibility-mode code segment (their processes cannot
load the 32-bit user code selector, 0x23): there Wine fails to start any
32-bit program, and a test that needs one is skipped with that reason.

  pe_bits.py    exit status 0 if this machine runs 32-bit code, 1 if not
"""

import ctypes
import struct
import subprocess
import sys

NO_32_BIT_CODE = "this machine runs no 32-bit code (no compatibility mode)"


def far_call_32():
    """Calls a 32-bit routine (mov eax, 42; add eax, eax) through a far
    return to the 32-bit user code segment and back to the 64-bit one; a
    machine without compatibility mode ends the process with SIGSEGV."""
    libc = ctypes.CDLL(None)
    libc.mmap.restype = ctypes.c_void_p
    libc.mmap.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_int,
                          ctypes.c_int, ctypes.c_int, ctypes.c_long]
    # Read, write, execute; private, anonymous, below 2 GiB (MAP_32BIT):
    # 32-bit code and its stack need 32-bit addresses.
    base = libc.mmap(None, 4096, 7, 0x02 | 0x20 | 0x40, -1, 0)
    stack = base + 0xFF0
    page = bytearray(4096)
    # push rbx; mov rbx, rsp; mov esp, stack - 16; retfq (to 0x23:code32)
    page[0:11] = (bytes([0x53, 0x48, 0x89, 0xE3, 0xBC])
                  + struct.pack("<I", stack - 16) + bytes([0x48, 0xCB]))
    # mov eax, 42; add eax, eax; retf (to 0x33:back)
    page[0x40:0x48] = bytes([0xB8, 42, 0, 0, 0, 0x01, 0xC0, 0xCB])
    # mov rsp, rbx; pop rbx; ret
    page[0x80:0x85] = bytes([0x48, 0x89, 0xDC, 0x5B, 0xC3])
    page[stack - 16 - base:stack - base] = struct.pack("<QQ", base + 0x40,
                                                       0x23)
    page[stack - base:stack - base + 8] = struct.pack("<II", base + 0x80, 0x33)
    ctypes.memmove(base, bytes(page), len(page))
    return ctypes.CFUNCTYPE(ctypes.c_uint32)(base)()


def runs_32_bit_code():
    child = subprocess.run([sys.executable, __file__, "--far-call"],
                           capture_output=True, text=True)
    return child.returncode == 0 and child.stdout.strip() == "84"


def main():
    if sys.argv[1:] == ["--far-call"]:
        print(far_call_32())
        return 0
    if runs_32_bit_code():
        print("this machine runs 32-bit code")
        return 0
    print(NO_32_BIT_CODE)
    return 1


if __name__ == "__main__":
    sys.exit(main())
