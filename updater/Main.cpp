// Entry point: arrives with the application object.
int main()
{
    return 0;
}
