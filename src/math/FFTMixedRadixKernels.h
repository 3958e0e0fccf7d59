// The butterflies and the vector pass of the mixed-radix transform, for one
// vector type V: included once for each instruction set, inside the
// namespace of that set (no include guard on purpose). V holds V::Width
// complex values and offers +, -, TimesMinusI, Scaled, Times (a packed
// twiddle of V::TwiddleFloats floats), Load and Store.

// The DFT of the radix values, in place.
template<int Radix, class V, class T>
inline void Butterfly(V* a)
{
    if constexpr(Radix == 2) {
        const V b0 = a[0] + a[1];
        a[1] = a[0] - a[1];
        a[0] = b0;
    } else if constexpr(Radix == 3) {
        const V t1 = a[1] + a[2];
        const V t2 = (a[1] - a[2]).TimesMinusI().Scaled(static_cast<T>(Sin3));
        const V m1 = a[0] - t1.Scaled(static_cast<T>(0.5));
        a[0] = a[0] + t1;
        a[1] = m1 + t2;
        a[2] = m1 - t2;
    } else if constexpr(Radix == 4) {
        const V t0 = a[0] + a[2];
        const V t1 = a[0] - a[2];
        const V t2 = a[1] + a[3];
        const V t3 = (a[1] - a[3]).TimesMinusI();
        a[0] = t0 + t2;
        a[2] = t0 - t2;
        a[1] = t1 + t3;
        a[3] = t1 - t3;
    } else if constexpr(Radix == 8) {
        // Pairs (j, j + 4), the differences turned by exp(-i pi j / 4), then
        // the even outputs from the sums' and the odd ones from the
        // differences' transforms of 4.
        V t[4];
        V u[4];
        for(int j = 0; j < 4; j++) {
            t[j] = a[j] + a[j + 4];
            u[j] = a[j] - a[j + 4];
        }
        u[1] = (u[1] + u[1].TimesMinusI()).Scaled(static_cast<T>(Half));
        u[2] = u[2].TimesMinusI();
        u[3] = (u[3] + u[3].TimesMinusI()).Scaled(static_cast<T>(Half)).TimesMinusI();
        Butterfly<4, V, T>(t);
        Butterfly<4, V, T>(u);
        for(int k = 0; k < 4; k++) {
            a[2 * k] = t[k];
            a[2 * k + 1] = u[k];
        }
    } else {
        static_assert(Radix == 5);
        const V t1 = a[1] + a[4];
        const V t2 = a[2] + a[3];
        const V t3 = a[1] - a[4];
        const V t4 = a[2] - a[3];
        const V m1 = a[0] + t1.Scaled(static_cast<T>(Cos5a)) + t2.Scaled(static_cast<T>(Cos5b));
        const V m2 = a[0] + t1.Scaled(static_cast<T>(Cos5b)) + t2.Scaled(static_cast<T>(Cos5a));
        // -i n1 and -i n2.
        const V n1 = (t3.Scaled(static_cast<T>(Sin5a)) + t4.Scaled(static_cast<T>(Sin5b))).TimesMinusI();
        const V n2 = (t3.Scaled(static_cast<T>(Sin5b)) - t4.Scaled(static_cast<T>(Sin5a))).TimesMinusI();
        a[0] = a[0] + t1 + t2;
        a[1] = m1 + n1;
        a[4] = m1 - n1;
        a[2] = m2 + n2;
        a[3] = m2 - n2;
    }
}

// One pass, V::Width offsets q at a time (the stride is a multiple of the
// width): for each group p the values q + s (p + j m), j < r, give the
// values q + s (r p + k), k < r, each but the first times exp(-2 pi i p k / L).
template<int Radix, class V>
void VectorOffsetsPass(int length, int stride, const float* packed, const CFFTComplex<float>* x,
    CFFTComplex<float>* y)
{
    const int m = length / Radix;
    for(int p = 0; p < m; p++) {
        const float* w = packed + V::TwiddleFloats * p * (Radix - 1);
        for(int q = 0; q < stride; q += V::Width) {
            V a[Radix];
            for(int j = 0; j < Radix; j++) {
                a[j] = V::Load(x + q + stride * (p + j * m));
            }
            Butterfly<Radix, V, float>(a);
            a[0].Store(y + q + stride * Radix * p);
            for(int k = 1; k < Radix; k++) {
                a[k].Times(w + V::TwiddleFloats * (k - 1)).Store(y + q + stride * (Radix * p + k));
            }
        }
    }
}
