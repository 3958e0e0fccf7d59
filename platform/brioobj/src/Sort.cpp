#include "brioobj/Sort.h"

namespace BObj {

static bool isPrime(int number)
{
    if(number < 2) {
        return false;
    }
    for(long long divisor = 2; divisor * divisor <= number; ++divisor) {
        if(number % divisor == 0) {
            return false;
        }
    }
    return true;
}

int UpperPrimeNumber(int number)
{
    // INT_MAX is prime, so the search ends within the int range.
    int candidate = number < 2 ? 2 : number;
    while(!isPrime(candidate)) {
        ++candidate;
    }
    return candidate;
}

} // namespace BObj
