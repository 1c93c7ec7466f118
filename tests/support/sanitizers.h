// TEST_SUPPORT_ADDRESS_SANITIZER is 1 in a build with AddressSanitizer, whichever compiler
// made it (g++ defines __SANITIZE_ADDRESS__, clang++ answers __has_feature), and 0
// otherwise: tests that bound a program's address space or resident memory leave those
// bounds out there, since the sanitizer's shadow memory and quarantine come on top.
#pragma once

#if defined(__SANITIZE_ADDRESS__)
#define TEST_SUPPORT_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TEST_SUPPORT_ADDRESS_SANITIZER 1
#endif
#endif
#ifndef TEST_SUPPORT_ADDRESS_SANITIZER
#define TEST_SUPPORT_ADDRESS_SANITIZER 0
#endif
