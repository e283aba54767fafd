// The vector layer (see vector_maths.h). The FFTs run the platform
// transform of their own precision into a scratch array and write the
// result back with this program's sign convention and scaling.
#include "spectrum/vector_maths.h"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <type_traits>
#include <vector>

#include "platform/fft.h"

// Allocates, windows, scales and measures real and complex vectors, and runs the complex FFTs. An
// FFT call first raises the recorded largest size for its precision, then lets the platform
// transform fill a scratch array, and writes the caller's output last. The two size records are
// the only state the calls share here, and they are raised atomically because transforms may run
// on several threads.
uint32_t g_setupSizeD = 0;
uint32_t g_setupSize = 0;

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Records floor(log2(n)) if it beats the stored value: 1024 and 1500 both give 10. A failed
// exchange reloads seen, so the loop ends once another thread has stored the same or a larger
// size, and the record cannot fall.
void NoteSize(uint32_t& size, uint32_t n) {
  uint32_t log2n = 0;
  while ((uint32_t{1} << (log2n + 1)) <= n && log2n < 31) ++log2n;
  std::atomic_ref<uint32_t> ref(size);
  uint32_t seen = ref.load();
  while (log2n > seen && !ref.compare_exchange_weak(seen, log2n)) {}
}

// The platform's complex value of the same precision as T.
template <typename T>
using PlatformComplex = std::conditional_t<std::is_same_v<decltype(T::re), double>, fft::ComplexD, fft::Complex>;

// Runs the forward DFT of n points in T's own precision and stores it with
// the program's convention into out (interleaved re, im of type T).
template <typename T>
void ProgramFFT(T* out, const T* in, uint32_t n, int direction) {
  if (n == 0 || !out || !in) return;
  using C = PlatformComplex<T>;
  static_assert(sizeof(C) == sizeof(T), "the vector layer's complex values match the platform's");
  // The scratch array lets out and in be the same memory, and a failed transform leaves out
  // untouched.
  std::vector<C> buffer(n);
  if (!fft::Transform(reinterpret_cast<const C*>(in), buffer.data(), n, true)) return;
  using R = decltype(T::re);
  if (direction > 0) {
    for (uint32_t k = 0; k < n; ++k) {
      out[k].re = buffer[k].re;
      out[k].im = -buffer[k].im;
    }
  } else {
    const R scale = static_cast<R>(1.0 / n);
    // Element 0 is scaled but not conjugated: with n = 8, a sum of 8i is stored here as +i, while
    // the loop below would store -i.
    out[0].re = buffer[0].re * scale;
    out[0].im = buffer[0].im * scale;
    for (uint32_t k = 1; k < n; ++k) {
      out[k].re = buffer[k].re * scale;
      out[k].im = -buffer[k].im * scale;
    }
  }
}

}  // namespace

// A length of 0 still asks for one element, so a null result from these allocators means that
// memory ran out.
double* VD_vector(uint32_t n) { return static_cast<double*>(std::malloc(sizeof(double) * (n ? n : 1))); }
float* VF_vector(uint32_t n) { return static_cast<float*>(std::malloc(sizeof(float) * (n ? n : 1))); }
fComplex* VCF_vector(uint32_t n) { return static_cast<fComplex*>(std::malloc(sizeof(fComplex) * (n ? n : 1))); }
dComplex* VCD_vector(uint32_t n) { return static_cast<dComplex*>(std::malloc(sizeof(dComplex) * (n ? n : 1))); }
dComplex* VCD_vector0(uint32_t n) { return static_cast<dComplex*>(std::calloc(n ? n : 1, sizeof(dComplex))); }
void V_free(void* vector) { std::free(vector); }

// Dividing by n, not n - 1, makes the window periodic: n = 4 gives 0, 0.5, 1, 0.5 with no closing
// zero.
void VD_Hanning(double* out, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) out[i] = 0.5 * (1.0 - std::cos(kTwoPi * i / n));
}

void VF_Hanning(float* out, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) out[i] = static_cast<float>(0.5 * (1.0 - std::cos(kTwoPi * i / n)));
}

void VCD_mulReV(dComplex* out, const dComplex* in, const double* factors, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    const double f = factors[i];
    out[i].re = in[i].re * f;
    out[i].im = in[i].im * f;
  }
}

void VCF_mulReV(fComplex* out, const fComplex* in, const float* factors, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    const float f = factors[i];
    out[i].re = in[i].re * f;
    out[i].im = in[i].im * f;
  }
}

void VF_sqrt(float* out, const float* in, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) out[i] = std::sqrt(in[i]);
}

void VF_CtoAbs(float* out, const fComplex* in, uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) out[i] = std::sqrt(in[i].re * in[i].re + in[i].im * in[i].im);
}

double cd_abs(dComplex z) { return std::sqrt(z.re * z.re + z.im * z.im); }

// The quotient merges opposite values, so (-1, 1) and (1, -1) both give -pi/4.
double cd_arg(dComplex z) { return std::atan(z.im / z.re); }

void VCDp_FFT(dComplex* out, const dComplex* in, uint32_t n, int direction) {
  NoteSize(g_setupSizeD, n);
  ProgramFFT(out, in, n, direction);
}

void VCFl_FFT(fComplex* out, const fComplex* in, uint32_t n, int direction) {
  NoteSize(g_setupSize, n);
  ProgramFFT(out, in, n, direction);
}

float VFp_spectrum(float*, uint32_t, const float*, uint32_t, const float*) {
  return std::numeric_limits<float>::quiet_NaN();
}
