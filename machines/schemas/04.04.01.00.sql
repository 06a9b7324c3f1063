/* Release 04.04.01.00: what it has beyond 04.04.00.00. The client
   applications, and the versions of each that are restricted (none yet). */

CREATE TABLE vorn.QMClientApps (
    ClientAppID    INTEGER      NOT NULL,
    ClientAppName  VARCHAR(60)  NOT NULL,
    PRIMARY KEY (ClientAppID ASC)
)
go
CREATE TABLE vorn.QMRestrictClientApps (
    ClientAppID  INTEGER      NOT NULL,
    MinVersion   VARCHAR(40),
    MaxVersion   VARCHAR(40),
    PRIMARY KEY (ClientAppID ASC, MinVersion ASC, MaxVersion ASC),
    FOREIGN KEY QMClientApps (ClientAppID) REFERENCES vorn.QMClientApps (ClientAppID)
        ON DELETE RESTRICT ON UPDATE RESTRICT
)
go
INSERT INTO vorn.QMClientApps (ClientAppID, ClientAppName) VALUES (1, 'Appcraft')
go
INSERT INTO vorn.QMClientApps (ClientAppID, ClientAppName) VALUES (2, 'Sonavault Manager')
go
