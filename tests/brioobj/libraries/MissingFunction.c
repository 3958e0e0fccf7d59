/* A library whose one function calls a function no library defines, beside
   one that calls nothing: it loads only when its functions are bound at
   their first call. */
extern int brioobj_test_function_nobody_defines(int value);

int brioobj_test_calls_the_missing_function(int value)
{
    return brioobj_test_function_nobody_defines(value);
}

int brioobj_test_doubles(int value)
{
    return 2 * value;
}
