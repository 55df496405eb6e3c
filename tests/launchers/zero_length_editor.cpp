// Answers an edit with success and a zero-length bank in static storage.
extern "C" int QsxEdit(const void*, long, void** editedBank, int* editedLength)
{
    static char result[1];
    *editedBank = result;
    *editedLength = 0;
    return 1;
}
