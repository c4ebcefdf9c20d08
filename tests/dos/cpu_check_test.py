#!/usr/bin/env python3
"""The processor check at the start of a DOS .COM of ours, run on models of the 8086, the 80286 and
the 386, which no emulator at hand provides (QEMU's oldest processor is a 486).

The model executes the program from its first byte with a small 8086 instruction set and stops at
the first instruction outside that set. What tells the processors apart is how they read FLAGS
bits 12-15 back after POPF: an 8086 (8088, 80186) reads them all set, an 80286 in real mode all
clear, a 386 keeps bits 12-14 as written (bit 15 stays clear).

  - 8086 and 80286: only instructions of the set run, DOS prints the message with function 09h,
    and the program ends with function 4Ch and exit code 1.
  - 386: no DOS call, and FLAGS are as they were at the start when the check hands over.

Usage: cpu_check_test.py PROGRAM.COM
"""
import sys

MESSAGE = "QUORVEL needs an 80386 or later.\r\n"
REGISTERS = ["ax", "cx", "dx", "bx", "sp", "bp", "si", "di"]


def read_flags(model, stored):
    if model == "8086":
        return stored | 0xF002
    if model == "80286":
        return (stored & 0x0FFF) | 0x0002
    return (stored & 0x7FFF) | 0x0002


class Stop(Exception):
    pass


def run(program, model, entry_flags):
    regs = dict.fromkeys(REGISTERS, 0)
    regs["sp"] = 0xFFFE
    flags = entry_flags
    stack = {}
    printed = []
    ip = 0x100
    zero = False

    def byte(at):
        return program[at - 0x100]

    def word(at):
        return byte(at) | byte(at + 1) << 8

    def push(value):
        regs["sp"] = (regs["sp"] - 2) & 0xFFFF
        stack[regs["sp"]] = value

    def pop():
        value = stack.pop(regs["sp"])
        regs["sp"] = (regs["sp"] + 2) & 0xFFFF
        return value

    for _ in range(1000):
        op = byte(ip)
        if op == 0x9C:  # pushf
            push(read_flags(model, flags))
            ip += 1
        elif op == 0x9D:  # popf
            flags = pop()
            ip += 1
        elif 0x50 <= op <= 0x57:  # push r16
            push(regs[REGISTERS[op - 0x50]])
            ip += 1
        elif 0x58 <= op <= 0x5F:  # pop r16
            regs[REGISTERS[op - 0x58]] = pop()
            ip += 1
        elif op in (0x89, 0x8B) and byte(ip + 1) >= 0xC0:  # mov between registers
            modrm = byte(ip + 1)
            reg, rm = REGISTERS[modrm >> 3 & 7], REGISTERS[modrm & 7]
            if op == 0x89:
                regs[rm] = regs[reg]
            else:
                regs[reg] = regs[rm]
            ip += 2
        elif 0xB8 <= op <= 0xBF:  # mov r16, imm16
            regs[REGISTERS[op - 0xB8]] = word(ip + 1)
            ip += 3
        elif op == 0xB4:  # mov ah, imm8
            regs["ax"] = regs["ax"] & 0x00FF | byte(ip + 1) << 8
            ip += 2
        elif op in (0x25, 0x0D, 0x3D, 0xA9):  # and, or, cmp, test ax, imm16
            value, ax = word(ip + 1), regs["ax"]
            result = {0x25: ax & value, 0x0D: ax | value, 0x3D: ax - value, 0xA9: ax & value}[op]
            zero = result & 0xFFFF == 0
            if op in (0x25, 0x0D):
                regs["ax"] = result
            ip += 3
        elif op in (0x74, 0x75, 0xEB):  # jz, jnz, jmp short
            taken = op == 0xEB or zero == (op == 0x74)
            displacement = byte(ip + 1) - 256 * (byte(ip + 1) >= 0x80)
            ip += 2 + (displacement if taken else 0)
        elif op == 0xCD and byte(ip + 1) == 0x21:  # DOS
            ah, al = regs["ax"] >> 8, regs["ax"] & 0xFF
            if ah == 0x09:
                end = program.index(b"$", regs["dx"] - 0x100)
                printed.append(program[regs["dx"] - 0x100:end].decode("ascii"))
            elif ah == 0x4C:
                return {"printed": printed, "exit": al}
            else:
                raise Stop(f"DOS function {ah:02X}h")
            ip += 2
        else:
            return {"printed": printed, "left_at": ip, "opcode": op, "flags": flags}
    raise Stop("the check does not end")


def main():
    program = open(sys.argv[1], "rb").read()
    failures = []
    for entry_flags in (0x0202, 0x3202, 0x0002):
        for model in ("8086", "80286", "386"):
            what = f"{model}, FLAGS {entry_flags:04X}h at entry"
            try:
                result = run(program, model, entry_flags)
            except Stop as error:
                failures.append(f"{what}: {error}")
                continue
            if model == "386":
                if result["printed"] or "exit" in result:
                    failures.append(f"{what}: the program refused to run: {result}")
                elif result["flags"] != entry_flags:
                    failures.append(f"{what}: FLAGS {result['flags']:04X}h when the check ends")
            elif result.get("exit") != 1 or result["printed"] != [MESSAGE]:
                failures.append(f"{what}: {result}")
    for failure in failures:
        print("FAIL", failure)
    print("ok" if not failures else f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
