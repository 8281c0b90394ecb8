/* A JACK client for the standalone application's JACK test: two input ports, in_left and in_right,
   whose audio it records into memory allocated up front, and a count of the xruns that the server
   reports. Its process callback only copies. It is driven by lines on stdin, and answers each on
   stdout:
       start          records from the next period on, from the start of its memory   -> "started"
       stop PATH      stops, writes what it recorded to PATH as interleaved 32-bit floats
                      (left, right)                                                   -> "frames N"
       xruns          the xruns reported since the client started                     -> "xruns N"
       timing         since the client started or the last "timing": the latest its process
                      callback began after the start of a cycle, the cycles in which it began
                      a period or more late, and the period, in microseconds
                                                                       -> "timing LATEST LATE PERIOD"
   It leaves the server at the end of its input.
       jack-recorder CLIENT_NAME SECONDS                                                          */
#include <jack/jack.h>

#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static jack_port_t* ports[2];
static float* recording;
static size_t capacity;
static atomic_size_t position;
static atomic_int recording_on;
static atomic_int xruns;
static jack_client_t* client;
static atomic_ullong latest_start;
static atomic_int late_cycles;
static atomic_ullong period;

/* Runs after the clients whose outputs it hears have finished the cycle: how late it begins is
   how late they ended (and how long it waited for the processor). */
static void note_start (void)
{
    jack_nframes_t frames;
    jack_time_t cycle_start, next_start;
    float period_usecs;
    if (jack_get_cycle_times (client, &frames, &cycle_start, &next_start, &period_usecs) != 0)
        return;
    /* The cycle's start is the server's estimate, which the clock can be a little short of. */
    const jack_time_t now = jack_get_time();
    const jack_time_t late = now > cycle_start ? now - cycle_start : 0;
    if (late > atomic_load (&latest_start))
        atomic_store (&latest_start, late);
    if ((float)late >= period_usecs)
        atomic_fetch_add (&late_cycles, 1);
    atomic_store (&period, (unsigned long long)period_usecs);
}

static int process (jack_nframes_t frames, void* unused)
{
    (void)unused;
    note_start();
    if (!atomic_load (&recording_on))
        return 0;
    const jack_default_audio_sample_t* in[2] = {jack_port_get_buffer (ports[0], frames),
                                                jack_port_get_buffer (ports[1], frames)};
    size_t at = atomic_load (&position);
    for (jack_nframes_t i = 0; i < frames && at < capacity; ++i, ++at)
    {
        recording[2 * at] = in[0][i];
        recording[2 * at + 1] = in[1][i];
    }
    atomic_store (&position, at);
    return 0;
}

static int xrun (void* unused)
{
    (void)unused;
    atomic_fetch_add (&xruns, 1);
    return 0;
}

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        fprintf (stderr, "usage: %s CLIENT_NAME SECONDS\n", argv[0]);
        return 2;
    }
    capacity = (size_t)atoi (argv[2]) * 48000u * 4u; /* room for rates up to 192 kHz */
    recording = calloc (capacity * 2, sizeof (float));
    if (recording == NULL)
        return 1;
    memset (recording, 0, capacity * 2 * sizeof (float)); /* the pages are in memory before it runs */

    jack_status_t status;
    client = jack_client_open (argv[1], JackNoStartServer | JackUseExactName, &status);
    if (client == NULL)
    {
        fprintf (stderr, "cannot join the JACK server (status 0x%x)\n", (unsigned)status);
        return 1;
    }
    ports[0] = jack_port_register (client, "in_left", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    ports[1] = jack_port_register (client, "in_right", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    if (ports[0] == NULL || ports[1] == NULL || jack_set_process_callback (client, process, NULL) != 0 ||
        jack_set_xrun_callback (client, xrun, NULL) != 0 || jack_activate (client) != 0)
    {
        fprintf (stderr, "cannot set up the JACK client\n");
        return 1;
    }
    printf ("ready\n");
    fflush (stdout);

    char line[4096];
    while (fgets (line, sizeof line, stdin) != NULL)
    {
        line[strcspn (line, "\n")] = '\0';
        if (strcmp (line, "start") == 0)
        {
            atomic_store (&recording_on, 0);
            atomic_store (&position, 0);
            atomic_store (&recording_on, 1);
            printf ("started\n");
        }
        else if (strncmp (line, "stop ", 5) == 0)
        {
            atomic_store (&recording_on, 0);
            size_t frames = atomic_load (&position);
            FILE* file = fopen (line + 5, "wb");
            if (file == NULL || fwrite (recording, 2 * sizeof (float), frames, file) != frames || fclose (file) != 0)
                printf ("error cannot write %s\n", line + 5);
            else
                printf ("frames %zu\n", frames);
        }
        else if (strcmp (line, "xruns") == 0)
            printf ("xruns %d\n", atomic_load (&xruns));
        else if (strcmp (line, "timing") == 0)
            printf ("timing %llu %d %llu\n",
                    atomic_exchange (&latest_start, 0),
                    atomic_exchange (&late_cycles, 0),
                    atomic_load (&period));
        else
            printf ("error unknown command %s\n", line);
        fflush (stdout);
    }

    jack_deactivate (client);
    jack_client_close (client);
    free (recording);
    return 0;
}
