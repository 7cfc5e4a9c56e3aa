#include <vector>
#include <curl/curl.h>
