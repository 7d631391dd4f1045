#include "jack_registry.h"

#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/sem.h>
#include <unistd.h>
#include <vector>

namespace e2e
{
    namespace
    {
        // The test server a slot's name stands for ("jack-<uid>:<server>:", as
        // JACK writes it), when it is one of this user's; else empty.
        std::string test_server (const char* name, size_t size)
        {
            const std::string slot (name, strnlen (name, size));
            const auto prefix = "jack-" + std::to_string (getuid()) + ":" + jack_test_server_prefix;
            if (slot.size() <= prefix.size() + 1 || slot.compare (0, prefix.size(), prefix) != 0 || slot.back() != ':')
                return {};
            const auto number = slot.substr (prefix.size(), slot.size() - prefix.size() - 1);
            if (number.find_first_not_of ("0123456789") != std::string::npos)
                return {};
            return jack_test_server_prefix + number;
        }

        // Whether process `pid` is a jackd started to serve `server`.
        bool serves (pid_t pid, const std::string& server)
        {
            const auto proc = "/proc/" + std::to_string (pid);
            std::ifstream comm (proc + "/comm");
            std::string program;
            if (! std::getline (comm, program) || program != "jackd")
                return false;
            std::ifstream cmdline (proc + "/cmdline");
            std::vector<std::string> args;
            for (std::string arg; std::getline (cmdline, arg, '\0');)
                args.push_back (arg);
            for (size_t i = 1; i < args.size(); ++i)
            {
                const bool option = args[i] == "-n" || args[i] == "--name";
                if ((option && i + 1 < args.size() && args[i + 1] == server)
                    || args[i] == "-n" + server || args[i] == "--name=" + server)
                    return true;
            }
            return false;
        }
    }

    void reclaim_stale_jack_servers (const std::string& registry)
    {
        // A slot: the server's process id, then its name.
        constexpr int first_slot = 24, slot_size = 264, slots = 8;
        const int fd = open (registry.c_str(), O_RDWR);
        if (fd < 0)
            return;

        // JACK's own lock on the registry (a System V semaphore), so that no
        // server takes a slot between its reading and its clearing here.
        const int lock = semget (0x282929, 1, 0);
        sembuf take { 0, -1, SEM_UNDO };
        const bool locked = lock >= 0 && semop (lock, &take, 1) == 0;

        std::uint32_t header[5] {};
        // Only a table laid out as this JACK lays it out: magic "JACK", slots ending at the header's length.
        if (pread (fd, header, sizeof (header), 0) == (ssize_t) sizeof (header)
            && header[0] == 0x4a41434bu && header[4] == (std::uint32_t) (first_slot + slots * slot_size))
        {
            for (int i = 0; i < slots; ++i)
            {
                char slot[slot_size] {};
                const off_t at = first_slot + i * slot_size;
                if (pread (fd, slot, sizeof (slot), at) != (ssize_t) sizeof (slot))
                    continue;
                pid_t owner = 0;
                std::memcpy (&owner, slot, sizeof (owner));
                const auto server = test_server (slot + sizeof (owner), sizeof (slot) - sizeof (owner));
                if (! server.empty() && ! (owner > 0 && serves (owner, server)))
                {
                    const std::vector<char> zeros ((size_t) slot_size, 0);
                    if (pwrite (fd, zeros.data(), zeros.size(), at) != (ssize_t) zeros.size())
                        break;
                }
            }
        }

        if (locked)
        {
            sembuf give { 0, 1, SEM_UNDO };
            semop (lock, &give, 1);
        }
        close (fd);
    }
}
