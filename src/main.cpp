// Entry point of the tarnwick executable.
int main() { return 0; }
