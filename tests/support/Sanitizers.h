#pragma once

// Whether the tests are built with a sanitizer that brings its own allocator and stack printer: GCC says so with
// __SANITIZE_ADDRESS__ and __SANITIZE_THREAD__, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define TAVONE_TESTS_UNDER_SANITIZER 1
#elif defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define TAVONE_TESTS_UNDER_SANITIZER 1
 #endif
#endif

#ifndef TAVONE_TESTS_UNDER_SANITIZER
 #define TAVONE_TESTS_UNDER_SANITIZER 0
#endif
