#!/usr/bin/env python3
import sys
if __name__ == "__main__":
    if "--list" in sys.argv:
        print("placeholder")
