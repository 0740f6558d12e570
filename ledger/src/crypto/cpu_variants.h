// A hot function built twice, for baseline x86-64 and for a processor feature
// (AVX2, BMI), with the version chosen once per run from what the processor has.
// The choice is made in the program itself, not by the loader, so it works the
// same in ELF and PE programs. It depends on the processor only, never on data.
#pragma once

#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && !defined(MORVO_NO_CLONES)
#define MORVO_CPU_VARIANTS 1

// The body is written once, as NAME_body (always inlined), and
// MORVO_TUNED(NAME, "feature", (parameters), (arguments)) defines NAME: it
// calls the feature build where the processor has the feature, else the plain one.
#define MORVO_TUNED(name, feature, params, args)                                      \
    __attribute__((target(feature))) static void name##_tuned params { name##_body args; } \
    static void name##_plain params { name##_body args; }                             \
    void name params {                                                                \
        static void(*const impl) params = [] {                                        \
            __builtin_cpu_init();                                                     \
            return __builtin_cpu_supports(feature) ? name##_tuned : name##_plain;     \
        }();                                                                          \
        impl args;                                                                    \
    }
#else
#define MORVO_TUNED(name, feature, params, args) \
    void name params { name##_body args; }
#endif
